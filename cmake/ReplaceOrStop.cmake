# Replaces a text in the variable named text_var, or stops the configuration with the
# message when the text is no longer there: a header or source of a package we patch
# at build time has changed and must be looked at again.
function (replace_or_stop text_var original replacement message_text)
    string (FIND "${${text_var}}" "${original}" at)
    if (at EQUAL -1)
        message (FATAL_ERROR "${message_text}")
    endif()
    string (REPLACE "${original}" "${replacement}" patched "${${text_var}}")
    set (${text_var} "${patched}" PARENT_SCOPE)
endfunction()

# JUCE modules we patch are copied into the build tree without the one source we change,
# which is written there from JUCE's own text with our replacements; the module's sources
# then come from the copy, while its headers, which the other modules include, stay as
# they are.
set (CORVANE_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/juce-patched)

# Copies the module without the source (a path inside the module) and reads the source's
# text into text_var.
function (copy_juce_module_without module source text_var)
    get_filename_component (source_name ${source} NAME)
    file (COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${CORVANE_PATCHED_JUCE_DIR}
          PATTERN ${source_name} EXCLUDE)
    file (READ ${JUCE_MODULES_DIR}/${module}/${source} text)
    set (${text_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes the patched source into the copy (only when it changed, so that nothing is rebuilt
# for nothing) and builds the module from the copy.
function (use_patched_juce_module module source text)
    set (patched ${CORVANE_PATCHED_JUCE_DIR}/${module}/${source})
    file (WRITE ${patched}.tmp "${text}")
    configure_file (${patched}.tmp ${patched} COPYONLY)

    get_target_property (module_sources ${module} INTERFACE_SOURCES)
    list (TRANSFORM module_sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${CORVANE_PATCHED_JUCE_DIR}/${module}/")
    set_property (TARGET ${module} PROPERTY INTERFACE_SOURCES ${module_sources})
endfunction()
