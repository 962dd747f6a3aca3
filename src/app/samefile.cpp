#include "app/samefile.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
};

std::optional<Identity> identify(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) // stat follows the links
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// A file that may not be there yet: its own identity, else its folder's and its name.
struct Place {
    Identity identity{};
    std::string name; // empty when the file itself is there
};

std::optional<Place> place(const std::string& path)
{
    if (path.empty() || path == "-")
        return std::nullopt;
    if (const auto own = identify(path))
        return Place{*own, {}};
    const std::filesystem::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    const auto where = identify(folder);
    if (!where || p.filename().empty())
        return std::nullopt;
    return Place{*where, p.filename().string()};
}

} // namespace

std::optional<std::string> outputOverInput(const std::vector<NamedFile>& inputs,
                                           const std::vector<NamedFile>& outputs)
{
    for (const NamedFile& out : outputs) {
        const auto o = identify(out.path);
        if (!o)
            continue;
        for (const NamedFile& in : inputs) {
            const auto i = identify(in.path);
            if (i && i->device == o->device && i->inode == o->inode)
                return out.option + " '" + out.path + "' is the file that " + in.option +
                       " reads ('" + in.path + "'): it would be overwritten; choose another name";
        }
    }
    return std::nullopt;
}

std::optional<std::string> outputsOverEachOther(const std::vector<NamedFile>& outputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto a = place(outputs[i].path);
        if (!a)
            continue;
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto b = place(outputs[j].path);
            if (b && a->identity.device == b->identity.device &&
                a->identity.inode == b->identity.inode && a->name == b->name)
                return outputs[i].option + " '" + outputs[i].path + "' and " + outputs[j].option +
                       " '" + outputs[j].path +
                       "' are one file: each would overwrite the other; choose another name";
        }
    }
    return std::nullopt;
}
