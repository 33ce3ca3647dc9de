# The JUCE patches are checked at every build, with no new configure: a project of its own
# patches a copy of each patched JUCE source with the real patch script and reads the
# result; then the copy's source changes (with an older time, as a package's revision
# keeps its files' times), and the next build patches it anew; then the text the patch
# replaces goes, and the next build stops with the patch's message.
# cmake -DSOURCE_DIR=<checkout> -DJUCE_MODULES_DIR=<JUCE's modules> -DWORK_DIR=<folder> -P juce_patch_test.cmake

set (failures "")

function (run_build dir out_result out_text)
    execute_process (COMMAND ${CMAKE_COMMAND} --build ${dir}
                     RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
    set (${out_result} ${result} PARENT_SCOPE)
    set (${out_text} "${out}" PARENT_SCOPE)
endfunction()

function (older path)
    execute_process (COMMAND touch -d "2001-01-01 00:00:00" ${path})
endfunction()

# module, source, patch script, a line the patch puts in, a text it replaces, its message
function (check_patch module source script marker replaced stop)
    message ("--- ${module}/${source} with ${script}")

    set (work ${WORK_DIR}/${module})
    file (REMOVE_RECURSE ${work})
    set (modules ${work}/modules)
    set (original ${modules}/${module}/${source})
    file (READ ${JUCE_MODULES_DIR}/${module}/${source} text)
    file (WRITE ${original} "${text}")
    file (WRITE ${modules}/${module}/${module}.cpp "#include \"${source}\"\n")
    file (WRITE ${modules}/${module}/plain/plain.h "// a file the patch leaves as it is\n")

    # The module's compiled file stands for the objects built from the copy.
    file (WRITE ${work}/project/CMakeLists.txt "
cmake_minimum_required (VERSION 3.22)
project (juce_patch_test NONE)
set (JUCE_MODULES_DIR ${modules})
add_library (${module} INTERFACE)
set_property (TARGET ${module} PROPERTY INTERFACE_SOURCES ${modules}/${module}/${module}.cpp)
include (${SOURCE_DIR}/cmake/JucePatch.cmake)
patch_juce_source (${module} ${source} ${SOURCE_DIR}/cmake/${script})
get_target_property (compiled ${module} INTERFACE_SOURCES)
add_custom_command (OUTPUT built.txt
                    COMMAND \${CMAKE_COMMAND} -E copy \${CORVANE_PATCHED_JUCE_DIR}/${module}/${source} built.txt
                    DEPENDS \${compiled})
add_custom_target (module ALL DEPENDS built.txt)
depend_on_juce_patches (module)
")

    execute_process (COMMAND ${CMAKE_COMMAND} -S ${work}/project -B ${work}/build -G Ninja
                     RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if (NOT result EQUAL 0)
        list (APPEND failures "${module}: the project did not configure:\n${out}")
        set (failures "${failures}" PARENT_SCOPE)
        return()
    endif()

    # 1. The first build: the patch is in.
    run_build (${work}/build result out)
    file (READ ${work}/build/built.txt built)
    string (FIND "${built}" "${marker}" at)
    if (NOT result EQUAL 0 OR at EQUAL -1)
        list (APPEND failures "${module}: the first build did not build the patched source (${result}):\n${out}")
        set (failures "${failures}" PARENT_SCOPE)
        return()
    endif()

    # 2. Nothing changed: nothing is built again.
    file (TIMESTAMP ${work}/build/built.txt before "%s")
    execute_process (COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
    run_build (${work}/build result out)
    file (TIMESTAMP ${work}/build/built.txt after "%s")
    if (NOT result EQUAL 0 OR NOT before STREQUAL after)
        list (APPEND failures "${module}: a build with nothing changed built the module again (${result}):\n${out}")
    endif()

    # 3. A new revision of the source, with an older time: patched anew at the next build.
    file (APPEND ${original} "\n// a later revision of the source\n")
    older (${original})
    run_build (${work}/build result out)
    file (READ ${work}/build/built.txt built)
    string (FIND "${built}" "// a later revision of the source" revised)
    string (FIND "${built}" "${marker}" at)
    string (FIND "${out}" "Re-running CMake" reconfigured)
    if (NOT result EQUAL 0 OR revised EQUAL -1 OR at EQUAL -1)
        list (APPEND failures "${module}: the source's new revision was not patched at the next build (${result}):\n${out}")
    endif()
    if (NOT reconfigured EQUAL -1)
        list (APPEND failures "${module}: the build configured again, where it was to patch by itself")
    endif()

    # 4. A file beside it changes too: copied anew, and the module built again.
    file (TIMESTAMP ${work}/build/built.txt before "%s")
    execute_process (COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
    file (APPEND ${modules}/${module}/plain/plain.h "// changed\n")
    older (${modules}/${module}/plain/plain.h)
    run_build (${work}/build result out)
    file (READ ${work}/build/juce-patched/${module}/plain/plain.h plain)
    file (TIMESTAMP ${work}/build/built.txt after "%s")
    if (NOT result EQUAL 0 OR NOT plain MATCHES "// changed" OR before STREQUAL after)
        list (APPEND failures "${module}: a changed file of the module was not copied and built at the next build (${result}):\n${out}")
    endif()

    # 5. The text the patch replaces is gone: the next build stops with the patch's message.
    file (READ ${original} text)
    string (REPLACE "${replaced}" "/* changed shape */" text "${text}")
    file (WRITE ${original} "${text}")
    older (${original})
    run_build (${work}/build result out)
    string (FIND "${out}" "${stop}" stopped)
    if (result EQUAL 0 OR stopped EQUAL -1)
        list (APPEND failures "${module}: a source that changed shape did not stop the build with \"${stop}\" (${result}):\n${out}")
    else()
        message ("stopped as it should:\n${out}")
    endif()
    set (failures "${failures}" PARENT_SCOPE)
endfunction()

check_patch (juce_audio_formats codecs/juce_FlacAudioFormat.cpp JuceFlacFrameChannels.cmake
             "// flac-frame-channels: never past the frame's own channels"
             "static_cast<FlacReader*> (client_data)->useSamples (buffer, (int) frame->header.blocksize);"
             "JUCE's FLAC reader has changed: check the patch flac-frame-channels")
check_patch (juce_audio_processors format_types/juce_VSTPluginFormat.cpp JuceVst2ProcessPointers.cmake
             "// vst2-process-pointers: the pointers go to the plug-in without an AudioBuffer view"
             "invokeProcessFunction (processBuffer, numSamples);"
             "JUCE's VST2 hosting has changed: check the patch vst2-process-pointers")
check_patch (juce_audio_processors format_types/juce_VST3PluginFormat.cpp JuceVst3ReadOnlyParameters.cmake
             "// vst3-read-only-parameters: false for any parameter but a hosted VST3 plug-in's. Message thread."
             "tresult VST3HostContext::beginEdit (Vst::ParamID paramID)"
             "JUCE's VST3 hosting has changed: check the patch vst3-read-only-parameters")

if (failures)
    string (REPLACE ";" "\n" failures "${failures}")
    message (FATAL_ERROR "${failures}")
endif()
