# JUCE's module targets are INTERFACE libraries whose sources flow into every target that
# links them. Linking them PRIVATE into one static library compiles each module once;
# the program, the scanner, the tests and the benchmarks link that library.

set (CORVANE_JUCE_MODULES
     juce_core juce_events juce_data_structures juce_cryptography
     juce_graphics juce_gui_basics juce_gui_extra
     juce_audio_basics juce_audio_devices juce_audio_formats
     juce_audio_processors juce_audio_utils juce_osc)

# JUCE sources with a patch of ours, each with its patch script: checked at every build.
include (${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake)
patch_juce_source (juce_audio_formats codecs/juce_FlacAudioFormat.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceFlacFrameChannels.cmake)
patch_juce_source (juce_audio_processors format_types/juce_VSTPluginFormat.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceVst2ProcessPointers.cmake)
patch_juce_source (juce_audio_processors format_types/juce_VST3PluginFormat.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceVst3ReadOnlyParameters.cmake)
patch_juce_source (juce_events native/juce_linux_Messaging.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceXQueueBeforeSleep.cmake)
patch_juce_source (juce_gui_basics native/x11/juce_linux_XWindowSystem.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceXQueueBeforeSleep.cmake)

add_library (corvane_juce STATIC)
depend_on_juce_patches (corvane_juce)

foreach (module ${CORVANE_JUCE_MODULES})
    target_link_libraries (corvane_juce PRIVATE juce::${module})
endforeach()

target_compile_definitions (corvane_juce PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_WEB_BROWSER=0
    # https downloads and uploads go through libcurl (JUCE's own client speaks plain http only)
    JUCE_USE_CURL=1
    JUCE_JACK=1
    # JACK lists the program under this name (JUCE's own default is "JUCEJack").
    "JUCE_JACK_CLIENT_NAME=\"Corvane 2\""
    JUCE_ALSA=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

target_include_directories (corvane_juce PUBLIC ${VST2_SHIM_DIR})
target_compile_options (corvane_juce PRIVATE -w)
# JUCE copies empty memory blocks as memcpy (nullptr, nullptr, 0), and its FLAC reader
# scales negative samples by a left shift (defined since C++20, an arithmetic shift in
# g++): harmless, and not ours to change, so those undefined-behaviour checks are off in
# JUCE's code only.
if (CORVANE_SANITIZE STREQUAL "address")
    target_compile_options (corvane_juce PRIVATE -fno-sanitize=nonnull-attribute,shift-base)
endif()

# Re-export what the modules would have given their users: include paths and the
# JUCE_MODULE_AVAILABLE_* definitions.
foreach (module ${CORVANE_JUCE_MODULES})
    get_target_property (module_includes juce::${module} INTERFACE_INCLUDE_DIRECTORIES)
    if (module_includes)
        target_include_directories (corvane_juce SYSTEM PUBLIC ${module_includes})
    endif()
    get_target_property (module_defs juce::${module} INTERFACE_COMPILE_DEFINITIONS)
    if (module_defs)
        target_compile_definitions (corvane_juce PUBLIC ${module_defs})
    endif()
endforeach()

pkg_check_modules (CORVANE_CODECS REQUIRED IMPORTED_TARGET
                   zlib flac vorbis vorbisenc vorbisfile ogg libpng libjpeg)
target_link_libraries (corvane_juce PUBLIC PkgConfig::CORVANE_CODECS)
pkg_check_modules (CORVANE_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries (corvane_juce PUBLIC PkgConfig::CORVANE_CURL)
find_package (Threads REQUIRED)
target_link_libraries (corvane_juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
