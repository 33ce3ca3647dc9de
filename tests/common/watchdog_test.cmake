# Runs a test that holds two threads on purpose with a time limit of a few seconds, and
# checks that the tests' watchdog printed every thread's name and frames before it:
# cmake -DPROGRAM=<test program> -P watchdog_test.cmake

set (limit 4)
execute_process (COMMAND ${CMAKE_COMMAND} -E env CORVANE_TEST_TIMEOUT=${limit}
                         ${PROGRAM} --gtest_also_run_disabled_tests
                         --gtest_filter=TestWatchdog.DISABLED_HoldsTwoThreadsUntilTheStacksArePrinted
                 RESULT_VARIABLE result
                 OUTPUT_VARIABLE out
                 ERROR_VARIABLE err
                 TIMEOUT 120)
message ("${out}${err}")

set (failures "")

if (NOT result EQUAL 0)
    list (APPEND failures "the program ended with '${result}'")
endif()

string (FIND "${err}" "*** test process near its time limit of ${limit} s" header)
if (header EQUAL -1)
    list (APPEND failures "no report of the time limit on standard error")
endif()

string (FIND "${err}" "in TestWatchdog.DISABLED_HoldsTwoThreadsUntilTheStacksArePrinted" named)
if (named EQUAL -1)
    list (APPEND failures "the report does not name the running test")
endif()

# The part of the report that is one thread's, from its header (the part after the
# thread's number) up to the next thread's.
function (thread_section header out_var)
    string (REGEX MATCH "--- thread [0-9]+ ${header}[^\n]*\n(    #[^\n]*\n|        [^\n]*\n)*" section "${err}")
    set (${out_var} "${section}" PARENT_SCOPE)
endfunction()

set (headers "\"HeldOnPurpose\"" "\"SpinOnPurpose\"" "\"[^\"]*\" \\(main\\)")
set (frames "holdOnPurpose" "spinOnPurpose" "HoldsTwoThreadsUntilTheStacksArePrinted_Test::TestBody")
set (threads "HeldOnPurpose" "SpinOnPurpose" "the main thread")

foreach (i RANGE 2)
    list (GET headers ${i} header)
    list (GET frames ${i} frame)
    list (GET threads ${i} thread)
    thread_section ("${header}" section)

    if (section STREQUAL "")
        list (APPEND failures "no stack of ${thread}")
    else()
        string (FIND "${section}" "${frame}" at)
        if (at EQUAL -1)
            list (APPEND failures "the stack of ${thread} does not hold ${frame}")
        endif()
    endif()
endforeach()

if (failures)
    string (REPLACE ";" "\n  " failures "${failures}")
    message (FATAL_ERROR "The watchdog's report falls short:\n  ${failures}")
endif()
