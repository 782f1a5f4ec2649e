// A digest of a host tree for tests that show what a command left alone:
// every name below the root, sorted, with its mode, a link's target, a
// file's size and contents, and (with `inodes`) its inode, so that two
// digests are equal only when the same files are there unchanged (with
// inodes: the very same files).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

inline std::string TreeDigest(const std::string& root, bool inodes = false) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) continue;
        std::ostringstream line;
        line << p.lexically_relative(root).string() << " mode " << std::oct << st.st_mode << std::dec;
        if (inodes) line << " ino " << st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            line << " -> " << fs::read_symlink(p, ec).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            line << " size " << st.st_size << " [" << content.str() << "]";
        }
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}
