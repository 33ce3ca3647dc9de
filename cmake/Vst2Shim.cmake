# JUCE includes the VST2 interface as pluginterfaces/vst2.x/aeffect(x).h; Debian ships it
# as fst. fst declares the speaker arrangement's speakers as a flexible array, but JUCE
# allocates that struct for 8 speakers and writes them, so the copy we build against
# sizes it 8. If the header changes shape, configuration stops here rather than letting
# every VST2 plug-in corrupt the heap.

find_path (FST_INCLUDE_DIR pluginterfaces/fst/fst.h REQUIRED)

set (VST2_SHIM_DIR ${CMAKE_BINARY_DIR}/vst2shim)
file (READ ${FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h FST_HEADER)

# Replaces one declaration in the header text, or stops if the header no longer has it.
function (fst_replace declaration replacement what)
    string (FIND "${FST_HEADER}" "${declaration}" at)
    if (at EQUAL -1)
        message (FATAL_ERROR "fst.h no longer declares '${declaration}': check the ${what} layout against JUCE before building VST2 hosting")
    endif()
    string (REPLACE "${declaration}" "${replacement}" patched "${FST_HEADER}")
    set (FST_HEADER "${patched}" PARENT_SCOPE)
endfunction()

fst_replace ("t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];" "speaker arrangement")

# fst's pin properties end after the short label, but plug-ins built for the interface
# fill a record with 48 reserved bytes after it (JUCE's own wrapper writes one byte past the
# short label), so the host's record on the stack must have them.
fst_replace ("  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
             "  char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);"
             "pin properties")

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
int main() { return 0; }
")
try_compile (VST2_LAYOUT_OK ${VST2_SHIM_DIR}/check
             SOURCES ${VST2_SHIM_DIR}/check_layout.cpp
             CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${VST2_SHIM_DIR}"
             OUTPUT_VARIABLE VST2_LAYOUT_LOG)
if (NOT VST2_LAYOUT_OK)
    message (FATAL_ERROR "VST2 shim layout check failed:\n${VST2_LAYOUT_LOG}")
endif()
