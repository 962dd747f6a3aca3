#include "app/samefile.h"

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
