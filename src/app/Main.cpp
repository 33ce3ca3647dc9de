#include "app/Corvane2Application.h"

START_JUCE_APPLICATION (Corvane2Application)
