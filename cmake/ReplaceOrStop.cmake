# Replaces a text in the variable named text_var, or stops the configuration (or the build) with the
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
