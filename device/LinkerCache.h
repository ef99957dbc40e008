// The dynamic linker's cache, /etc/ld.so.cache, which ldconfig writes: the
// libraries of the folders it was told about, by name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The files the cache lists under `fileName` that this program's kind of
// processor can load, in the cache's order; none when it has no such entry
// or cannot be read. Only the format glibc has written since 2.32 (and
// alongside the old one before that) is read.
std::vector<std::filesystem::path> LinkerCacheEntries(const std::string &fileName,
                                                      const std::filesystem::path &cache = "/etc/ld.so.cache");
