#pragma once

/** Where the block being rendered lies in the device's callback. A callback longer than
    the graph was prepared for is rendered in pieces, one after another; a node that
    gathers input by time (a MIDI input) takes the whole callback's at its first piece
    and hands each piece its own part. */
struct CallbackSegment
{
    int start = 0;
    int callbackLength = 0;
};

/** Implemented by the play head that renders in pieces, so that nodes can ask it. */
class CallbackSegments
{
public:
    virtual ~CallbackSegments() = default;

    /** Any thread that renders: the piece of the current block. */
    virtual CallbackSegment getCallbackSegment() const noexcept = 0;
};
