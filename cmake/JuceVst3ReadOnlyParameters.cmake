# Patch "vst3-read-only-parameters" on JUCE's VST3 hosting.
#
# A VST3 plug-in marks its outputs (meters, analysers' findings) read-only in each
# parameter's info; whether it offers a parameter for automation is another flag, which is
# all the hosting passes on. A host that takes the parameters it may not automate for
# outputs misses every edit of a writable set-up parameter; one that takes them all for
# controls counts every move of a meter as an edit. The hosting is built from a copy of the
# module that adds juce::isHostedVst3ParameterReadOnly, which reads the flag from the
# plug-in's controller (declared where it is used: src/engine/PluginContainer.cpp).
#
# The patch script of format_types/juce_VST3PluginFormat.cpp in juce_audio_processors
# (JucePatch.cmake): the hosting is written from JUCE's own text with the replacements
# below; the build stops when JUCE's text no longer holds what is replaced, so that a new
# JUCE is looked at again. (The file has Windows line ends, so every text replaced is one
# line.)

set (vst3_read_only_patch_changed "JUCE's VST3 hosting has changed: check the patch vst3-read-only-parameters in cmake/JuceVst3ReadOnlyParameters.cmake")

replace_or_stop (patched_text
"        Steinberg::Vst::ParamID getParamID() const noexcept { return paramID; }"
"        Steinberg::Vst::ParamID getParamID() const noexcept { return paramID; }

        // vst3-read-only-parameters: the flag, as the plug-in's controller gives it now
        bool isReadOnly() const   { return (getParameterInfo().flags & Vst::ParameterInfo::kIsReadOnly) != 0; }"
"${vst3_read_only_patch_changed}")

replace_or_stop (patched_text
"tresult VST3HostContext::beginEdit (Vst::ParamID paramID)"
"// vst3-read-only-parameters: false for any parameter but a hosted VST3 plug-in's. Message thread.
bool isHostedVst3ParameterReadOnly (const AudioProcessorParameter& parameter)
{
    auto* hosted = dynamic_cast<const VST3PluginInstance::VST3Parameter*> (&parameter);
    return hosted != nullptr && hosted->isReadOnly();
}

tresult VST3HostContext::beginEdit (Vst::ParamID paramID)"
"${vst3_read_only_patch_changed}")
