#pragma once

// The plug-in's face before any instance exists: the descriptor, the plug-in factory and the
// functions behind the exported clap_entry record (defined in clap_entry.cpp, which belongs to
// the module alone). clap_entry is the module's only exported symbol. Besides the CLAP
// extensions, an instance answers one id of the module's own: the editor hook
// (editor_hook.h, "com.velmorrant.mirzobaltek.editor-bridge/1"), through which tests and tools
// reach what the editor sees.

#include <cstdint>

#include <clap/clap.h>

namespace mirzobaltek {

// Hosts store the id in their projects and the preset provider reports presets against it: it
// must never change.
inline constexpr char kPluginId[] = "com.velmorrant.mirzobaltek";
inline constexpr char kPluginName[] = "MirzoBaltek";
inline constexpr char kPluginVendor[] = "Velmorrant";
inline constexpr char kPluginVersion[] = MB_VERSION_TEXT;
inline constexpr char kPluginUrl[] = "https://velmorrant.com/mirzobaltek";

extern const char* const kFeatures[7];
extern const clap_plugin_descriptor_t kDescriptor;
extern const clap_plugin_factory_t gPluginFactory;

bool mirzobaltekEntryInit(const char* pluginPath);
void mirzobaltekEntryDeinit();
// Exact, case-sensitive id comparison; null for a null or unknown id.
const void* mirzobaltekEntryGetFactory(const char* factoryId);

std::uint32_t factoryCount(const clap_plugin_factory_t* factory);
const clap_plugin_descriptor_t* factoryGetDescriptor(const clap_plugin_factory_t* factory,
                                                     std::uint32_t index);
// A new instance for host, or null for a null host, a host of CLAP major version 0 or any id
// but kPluginId. The host frees the instance through its destroy callback.
const clap_plugin_t* factoryCreate(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                   const char* pluginId);

} // namespace mirzobaltek
