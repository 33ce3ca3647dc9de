# JUCE sources we patch. A patched module is built from a copy in the build tree, in which
# each patched source is written from JUCE's own text with the replacements of its patch
# script; the module's other files are copied as they are, and its headers, which the other
# modules include, stay where they are.
#
# One call a patched source, after the JUCE package is found:
#
#     patch_juce_source (<module> <source inside the module> <patch script>)
#
# The patch script gets the source's text in the variable patched_text (and the source's
# path inside the module in source) and changes it with replace_or_stop (ReplaceOrStop.cmake),
# which stops when JUCE's text no longer holds what is replaced. The copy is made at configure time and checked again at every build, by a
# step that reads JUCE's files whatever their times: a changed source is patched anew, or
# the build stops with the patch's message, with no new configure.
#
# Run as a script (cmake -DMODULES_DIR=... -DMODULE=... -DOUT_DIR=... -P JucePatch.cmake),
# it is that build step for one module: the patches are listed in OUT_DIR/MODULE.patches.

if (CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required (VERSION 3.22)
endif()

include (${CMAKE_CURRENT_LIST_DIR}/ReplaceOrStop.cmake)

set (CORVANE_JUCE_PATCH_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Writes the file only when its text differs, so that nothing is rebuilt for nothing; a
# file written gets the time of now, whatever time its original has. Sets changed_var
# when it wrote.
function (write_if_changed path text changed_var)
    set (old "")
    if (EXISTS ${path})
        file (READ ${path} old)
    endif()
    if (NOT old STREQUAL text)
        file (WRITE ${path} "${text}")
        set (${changed_var} TRUE PARENT_SCOPE)
    endif()
endfunction()

# The module's files the build compiles (those at its top, which include the others).
function (top_of_juce_module module_dir out_var)
    file (GLOB files LIST_DIRECTORIES false RELATIVE ${module_dir} ${module_dir}/*)
    set (${out_var} ${files} PARENT_SCOPE)
endfunction()

# The copy of one module, its patched sources included. patches: source;script pairs.
# When anything in the copy changed, the files at its top get the time of now too: the
# build knows them, and through them it rebuilds what includes the rest.
function (apply_juce_patches modules_dir module out_dir patches)
    set (sources "")
    set (scripts "")
    list (LENGTH patches count)
    math (EXPR last "${count} - 1")
    foreach (i RANGE 0 ${last} 2)
        math (EXPR j "${i} + 1")
        list (GET patches ${i} source)
        list (GET patches ${j} script)
        list (APPEND sources ${source})
        list (APPEND scripts ${script})
    endforeach()

    set (changed FALSE)
    file (GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${modules_dir}/${module} ${modules_dir}/${module}/*)
    foreach (file ${files})
        if (NOT file IN_LIST sources)
            set (copy ${out_dir}/${module}/${file})
            file (SHA1 ${modules_dir}/${module}/${file} original)
            set (copied "")
            if (EXISTS ${copy})
                file (SHA1 ${copy} copied)
            endif()
            if (NOT copied STREQUAL original)
                get_filename_component (folder ${copy} DIRECTORY)
                file (MAKE_DIRECTORY ${folder})
                file (COPY_FILE ${modules_dir}/${module}/${file} ${copy})
                file (TOUCH ${copy})
                set (changed TRUE)
            endif()
        endif()
    endforeach()

    list (LENGTH sources numSources)
    math (EXPR lastSource "${numSources} - 1")
    foreach (i RANGE 0 ${lastSource})
        list (GET sources ${i} source)
        list (GET scripts ${i} script)
        file (READ ${modules_dir}/${module}/${source} patched_text)
        include (${script})
        write_if_changed (${out_dir}/${module}/${source} "${patched_text}" changed)
    endforeach()

    if (changed)
        top_of_juce_module (${out_dir}/${module} top)
        foreach (file ${top})
            file (TOUCH ${out_dir}/${module}/${file})
        endforeach()
    endif()
endfunction()

if (CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    file (STRINGS ${OUT_DIR}/${MODULE}.patches patches)
    apply_juce_patches (${MODULES_DIR} ${MODULE} ${OUT_DIR} "${patches}")
    return()
endif()

set (CORVANE_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/juce-patched)

function (patch_juce_source module source script)
    get_filename_component (script ${script} ABSOLUTE)
    set (list_file ${CORVANE_PATCHED_JUCE_DIR}/${module}.patches)
    get_property (patches GLOBAL PROPERTY CORVANE_JUCE_PATCHES_${module})
    set (first_of_module TRUE)
    if (patches)
        set (first_of_module FALSE)
    endif()
    list (APPEND patches ${source} ${script})
    set_property (GLOBAL PROPERTY CORVANE_JUCE_PATCHES_${module} "${patches}")

    file (MAKE_DIRECTORY ${CORVANE_PATCHED_JUCE_DIR})
    string (REPLACE ";" "\n" lines "${patches}")
    write_if_changed (${list_file} "${lines}\n" list_changed)
    apply_juce_patches (${JUCE_MODULES_DIR} ${module} ${CORVANE_PATCHED_JUCE_DIR} "${patches}")

    if (NOT first_of_module)
        return()
    endif()

    # Every build: the step runs each time, whatever the times of JUCE's files, and writes
    # only what changed; the files it declares get a new time only then, so that the
    # module is compiled again only then.
    top_of_juce_module (${CORVANE_PATCHED_JUCE_DIR}/${module} files)
    list (TRANSFORM files PREPEND ${CORVANE_PATCHED_JUCE_DIR}/${module}/)
    add_custom_target (juce_patch_${module}
                       COMMAND ${CMAKE_COMMAND} -DMODULES_DIR=${JUCE_MODULES_DIR} -DMODULE=${module}
                               -DOUT_DIR=${CORVANE_PATCHED_JUCE_DIR} -P ${CORVANE_JUCE_PATCH_SCRIPT}
                       BYPRODUCTS ${files}
                       COMMENT "Checking the patched copy of ${module}"
                       VERBATIM)
    set_property (GLOBAL APPEND PROPERTY CORVANE_JUCE_PATCH_TARGETS juce_patch_${module})

    # The module's sources come from the copy.
    get_target_property (module_sources ${module} INTERFACE_SOURCES)
    list (TRANSFORM module_sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${CORVANE_PATCHED_JUCE_DIR}/${module}/")
    set_property (TARGET ${module} PROPERTY INTERFACE_SOURCES ${module_sources})
endfunction()

# The targets that compile patched modules wait for the check.
function (depend_on_juce_patches target)
    get_property (steps GLOBAL PROPERTY CORVANE_JUCE_PATCH_TARGETS)
    if (steps)
        add_dependencies (${target} ${steps})
    endif()
endfunction()
