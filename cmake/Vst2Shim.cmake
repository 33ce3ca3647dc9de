# JUCE includes the VST2 interface as pluginterfaces/vst2.x/aeffect(x).h; Debian ships it
# as fst. fst declares the speaker arrangement's speakers as a flexible array, but JUCE
# allocates that struct for 8 speakers and writes them, so the copy we build against
# sizes it 8. If the header changes shape, configuration stops here rather than letting
# every VST2 plug-in corrupt the heap.

find_path (FST_INCLUDE_DIR pluginterfaces/fst/fst.h REQUIRED)

set (VST2_SHIM_DIR ${CMAKE_BINARY_DIR}/vst2shim)
file (READ ${FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h FST_HEADER)

include (${CMAKE_CURRENT_LIST_DIR}/ReplaceOrStop.cmake)

# Replaces one declaration in the header text, or stops if the header no longer has it.
function (fst_replace declaration replacement what)
    replace_or_stop (FST_HEADER "${declaration}" "${replacement}"
                     "fst.h no longer declares '${declaration}': check the ${what} layout against JUCE before building VST2 hosting")
    set (FST_HEADER "${FST_HEADER}" PARENT_SCOPE)
endfunction()

fst_replace ("t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];" "speaker arrangement")

# fst's pin properties end after the short label, but plug-ins built for the interface
# fill a record with 48 reserved bytes after it (JUCE's own wrapper writes one byte past the
# short label), so the host's record on the stack must have them.
fst_replace ("  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
             "  char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);"
             "pin properties")

# fst gives opcodes it had not yet identified placeholder numbers above 100000, so the host
# never recognises what real plug-ins send (a latency change, idle requests) and sends
# numbers plug-ins ignore (tail size, bypass, idle). These are the numbers plug-ins and hosts
# use; each placeholder must still be in the header, and the check below pins the values.
set (FST_HOST_OPCODES
     Idle 3  PinConnected 4  SetTime 9  GetNumAutomatableParameters 11
     GetParameterQuantization 12  IOChanged 13  NeedIdle 14  GetInputLatency 18
     GetOutputLatency 19  GetPreviousPlug 20  GetNextPlug 21  WillReplaceOrAccumulate 22
     GetAutomationState 24  OfflineStart 25  OfflineRead 26  OfflineWrite 27
     OfflineGetCurrentPass 28  OfflineGetCurrentMetaPass 29  SetOutputSampleRate 30
     GetOutputSpeakerArrangement 31  VendorSpecific 35  SetIcon 36  GetLanguage 38
     OpenWindow 39  CloseWindow 40  GetDirectory 41  UpdateDisplay 42
     OpenFileSelector 45  CloseFileSelector 46  EditFile 47  GetChunkFile 48
     GetInputSpeakerArrangement 49)
set (FST_EFFECT_OPCODES
     EditDraw 16  EditMouse 17  EditTop 20  EditSleep 21  ConnectInput 31  ConnectOutput 32
     SetBypass 44  GetTailSize 52  Idle 53  KeysRequired 57  BeginSetProgram 67
     EndSetProgram 68  GetNumMidiInputChannels 78  GetNumMidiOutputChannels 79)

set (FST_OPCODE_CHECKS "")
function (fst_number_opcodes kind prefix)
    set (pairs ${ARGN})
    list (LENGTH pairs count)
    math (EXPR last "${count} - 1")
    set (checks "${FST_OPCODE_CHECKS}")
    foreach (i RANGE 0 ${last} 2)
        math (EXPR j "${i} + 1")
        list (GET pairs ${i} name)
        list (GET pairs ${j} number)
        fst_replace ("FST_${kind}_OPCODE_UNKNOWN(${name})" "FST_${kind}_OPCODE(${name}, ${number})" "${prefix}${name} opcode")
        string (APPEND checks "static_assert (${prefix}${name} == ${number}, \"${prefix}${name}\");\n")
    endforeach()
    set (FST_HEADER "${FST_HEADER}" PARENT_SCOPE)
    set (FST_OPCODE_CHECKS "${checks}" PARENT_SCOPE)
endfunction()

fst_number_opcodes (HOST audioMaster ${FST_HOST_OPCODES})
fst_number_opcodes (EFFECT eff ${FST_EFFECT_OPCODES})

file (WRITE ${VST2_SHIM_DIR}/pluginterfaces/fst/fst.h.tmp "${FST_HEADER}")
configure_file (${VST2_SHIM_DIR}/pluginterfaces/fst/fst.h.tmp ${VST2_SHIM_DIR}/pluginterfaces/fst/fst.h COPYONLY)
foreach (name aeffect aeffectx)
    configure_file (${FST_INCLUDE_DIR}/pluginterfaces/fst/${name}.h
                    ${VST2_SHIM_DIR}/pluginterfaces/fst/${name}.h COPYONLY)
    file (WRITE ${VST2_SHIM_DIR}/pluginterfaces/vst2.x/${name}.h.tmp
          "#pragma once\n#include \"../fst/${name}.h\"\n")
    configure_file (${VST2_SHIM_DIR}/pluginterfaces/vst2.x/${name}.h.tmp
                    ${VST2_SHIM_DIR}/pluginterfaces/vst2.x/${name}.h COPYONLY)
endforeach()

# JUCE's speaker arrangement holder must still match the struct it hands to plug-ins, and
# the pin properties must have their full size.
file (WRITE ${VST2_SHIM_DIR}/check_layout.cpp
"#include <pluginterfaces/vst2.x/aeffectx.h>
#include <cstddef>
static_assert (sizeof (((VstSpeakerArrangement*) nullptr)->speakers) / sizeof (VstSpeakerProperties) == 8,
               \"speaker arrangement must hold 8 speakers\");
static_assert (sizeof (VstPinProperties) == 128, \"pin properties must have their reserved bytes\");
${FST_OPCODE_CHECKS}
int main() { return 0; }
")
try_compile (VST2_LAYOUT_OK ${VST2_SHIM_DIR}/check
             SOURCES ${VST2_SHIM_DIR}/check_layout.cpp
             CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${VST2_SHIM_DIR}"
             OUTPUT_VARIABLE VST2_LAYOUT_LOG)
if (NOT VST2_LAYOUT_OK)
    message (FATAL_ERROR "VST2 shim layout check failed:\n${VST2_LAYOUT_LOG}")
endif()
