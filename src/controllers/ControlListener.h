#pragma once

/** Told every value a control delivers, after the control's own shaping. The
    assignments of the active map and the controls list of the controllers window
    listen this way. Message thread.
*/
class ControlListener
{
public:
    virtual ~ControlListener() = default;
    virtual void controlValueChanged (float value) = 0;
};
