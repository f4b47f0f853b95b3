#pragma once

// The names the LV2 edition is known by. Hosts store the plug-in's URI, its port symbols and the
// state key in their projects, and the preset URIs in their preset menus: none of them may ever
// change. The bundle's files are written from these by the bundle generator (turtle.h).

namespace mirzobaltek {

inline constexpr char kLv2PluginUri[] = "https://velmorrant.com/mirzobaltek/lv2";
inline constexpr char kLv2UiUri[] = "https://velmorrant.com/mirzobaltek/lv2#ui";
// The one state property: the instance's state blob (state_blob.h) as an atom:Chunk.
inline constexpr char kLv2StateKey[] = "https://velmorrant.com/mirzobaltek/lv2#state";
// A built-in preset's URI is this prefix followed by its key.
inline constexpr char kLv2PresetPrefix[] = "https://velmorrant.com/mirzobaltek/lv2/preset#";
// The prefix of the port groups (one per parameter group).
inline constexpr char kLv2GroupPrefix[] = "https://velmorrant.com/mirzobaltek/lv2/group#";

// The bundle's folder and the files in it. The binary holds the plug-in and its editor.
inline constexpr char kLv2BundleName[] = "MirzoBaltek.lv2";
inline constexpr char kLv2BinaryName[] = "MirzoBaltek.so";
inline constexpr char kLv2ManifestFile[] = "manifest.ttl";
inline constexpr char kLv2PluginFile[] = "MirzoBaltek.ttl";
inline constexpr char kLv2PresetsFile[] = "presets.ttl";

} // namespace mirzobaltek
