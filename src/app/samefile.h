#pragma once

#include <optional>
#include <string>
#include <vector>

// Outputs that would overwrite an input: a beat log or a snapshot given the name (or
// another name, through a link) of the file being analysed or replayed would truncate it
// before it is read.

struct NamedFile {
    std::string option; // as the user typed it: "--beats", "--analyze"
    std::string path;
};

// The first output that is the same file as an input, by device and inode after every
// link is followed, worded for the user; std::nullopt when none is. Paths that do not
// exist (yet) are no input's file.
std::optional<std::string> outputOverInput(const std::vector<NamedFile>& inputs,
                                           const std::vector<NamedFile>& outputs);

// The first two outputs that are one file, worded for the user: the same file by device
// and inode where it exists, else the same name in the same folder (by the folder's device
// and inode, through links); std::nullopt when all differ. "-" (standard output) and ""
// (none) are no file.
std::optional<std::string> outputsOverEachOther(const std::vector<NamedFile>& outputs);
