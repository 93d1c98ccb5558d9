#pragma once

#include "platform/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace installtest {

// Builds a real Debian package with dpkg-deb from a map of paths (relative to the root the
// package installs into) to contents. Answers an empty path when dpkg-deb failed.
inline std::filesystem::path buildDebianPackage(const std::filesystem::path& workFolder,
                                                const std::string& name,
                                                const std::map<std::string, std::string>& files) {
    const std::filesystem::path tree = workFolder / (name + "-tree");
    std::filesystem::create_directories(tree / "DEBIAN");
    std::ofstream(tree / "DEBIAN" / "control") << "Package: " << name << "\n"
                                               << "Version: 1.0.0\n"
                                               << "Architecture: all\n"
                                               << "Maintainer: Test <test@example.invalid>\n"
                                               << "Description: test package\n";
    for (const auto& [path, contents] : files) {
        std::filesystem::create_directories((tree / path).parent_path());
        std::ofstream(tree / path) << contents;
    }
    const std::filesystem::path package = workFolder / (name + ".deb");
    platform::ChildProcessLauncher launcher;
    const auto result = launcher.run(
        "/usr/bin/dpkg-deb", {"--root-owner-group", "--build", tree.string(), package.string()});
    std::filesystem::remove_all(tree);
    return result.succeeded() ? package : std::filesystem::path();
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace installtest
