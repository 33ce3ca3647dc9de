#include "engine/SettingsFolder.h"
#include "engine/InputChecks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Paths are compared as the bytes the system sees: the framework's strings would turn
    // a name that is not UTF-8 into a different one.
    using Bytes = std::string;

    bool isUtf8 (const Bytes& b)        { return InputChecks::isValidUtf8 (b.data(), b.size()); }

    /** The raw value of $XDG_CONFIG_HOME when it is absolute, else $HOME/.config. */
    Bytes configHomeBytes()
    {
        // JUCE's userApplicationDataDirectory ignores $XDG_CONFIG_HOME on Linux
        if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
            return xdg;

        if (const auto* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
            return Bytes (home) + "/.config";

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile (".config").getFullPathName().toStdString();
    }

    Bytes parentOf (const Bytes& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == 0 || slash == Bytes::npos ? Bytes ("/") : path.substr (0, slash);
    }

    /** "." and ".." and doubled slashes taken out of an absolute path, without looking
        at the disk. */
    Bytes normalise (const Bytes& path)
    {
        std::vector<Bytes> parts;
        size_t start = 0;

        while (start <= path.size())
        {
            auto end = path.find ('/', start);
            if (end == Bytes::npos)
                end = path.size();

            const auto part = path.substr (start, end - start);

            if (part == "..")
            {
                if (! parts.empty())
                    parts.pop_back();
            }
            else if (! part.empty() && part != ".")
            {
                parts.push_back (part);
            }

            start = end + 1;
        }

        Bytes result;
        for (auto& p : parts)
            result += "/" + p;

        return result.empty() ? Bytes ("/") : result;
    }

    bool isInsideOrSame (const Bytes& path, const Bytes& folder)
    {
        return path == folder || (path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0
                                    && path[folder.size()] == '/');
    }

    /** The real path of the deepest existing ancestor (links resolved), or empty. */
    Bytes realPathOfExistingPart (Bytes path)
    {
        for (int guard = 0; guard < 4096; ++guard)
        {
            char resolved[PATH_MAX];

            if (::realpath (path.c_str(), resolved) != nullptr)
                return resolved;

            if (errno != ENOENT && errno != ENOTDIR)
                return {};

            const auto parent = parentOf (path);

            if (parent == path)
                return {};

            path = parent;
        }

        return {};
    }

    /** Every link on the way from the folder to the path, dangling or not, must point
        inside the folder; and whatever part of the path exists must lie inside too. */
    bool staysInside (const Bytes& path, const Bytes& folder, int depth = 0)
    {
        if (depth > 16 || ! isInsideOrSame (path, folder))
            return false;

        const auto realFolder = realPathOfExistingPart (folder);

        if (realFolder.empty())
            return false;

        // walk down from the folder one name at a time
        auto current = folder;
        auto rest = path.substr (folder.size());

        while (! rest.empty())
        {
            const auto next = rest.find ('/', 1);
            current += rest.substr (0, next);
            rest = next == Bytes::npos ? Bytes() : rest.substr (next);

            struct stat info {};

            if (::lstat (current.c_str(), &info) != 0)
                break;   // nothing more exists below here

            if (S_ISLNK (info.st_mode))
            {
                char target[PATH_MAX];
                const auto n = ::readlink (current.c_str(), target, sizeof (target) - 1);

                if (n <= 0)
                    return false;

                const Bytes link (target, (size_t) n);
                const auto resolved = normalise (link[0] == '/' ? link : parentOf (current) + "/" + link);

                // the link's target, named through the folder's real path or its own
                const auto targetInside = isInsideOrSame (resolved, folder) || isInsideOrSame (resolved, realFolder);

                if (! targetInside)
                    return false;

                const auto base = isInsideOrSame (resolved, folder) ? folder : realFolder;

                if (! staysInside (resolved + rest, base, depth + 1))
                    return false;
            }
        }

        const auto realPath = realPathOfExistingPart (path);

        return ! realPath.empty()
                && (isInsideOrSame (realPath, realFolder) || isInsideOrSame (realFolder, realPath));   // existing part above the folder
    }

    bool namesOnlyChildren (const juce::String& name)
    {
        if (name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('~'))
            return false;

        auto parts = juce::StringArray::fromTokens (name, "/", {});

        return ! parts.contains ("..");
    }

    Bytes settingsFolderBytes()
    {
        return normalise (configHomeBytes()) + "/orvelle/Corvane 2";
    }

    /** Creates the folder and its parents, never following a path that does not shrink. */
    bool createFolders (const Bytes& path)
    {
        for (int guard = 0; guard < 256; ++guard)
        {
            struct stat info {};

            if (::stat (path.c_str(), &info) == 0)
                return S_ISDIR (info.st_mode);

            const auto parent = parentOf (path);

            if (parent == path || ! createFolders (parent))
                return false;

            return ::mkdir (path.c_str(), 0755) == 0 || errno == EEXIST;
        }

        return false;
    }
}

juce::Result checkSettingsFolderPath()
{
    const auto path = settingsFolderBytes();

    if (! isUtf8 (path))
        return juce::Result::fail ("The settings folder path is not valid UTF-8 (check HOME and XDG_CONFIG_HOME); "
                                   "Corvane 2 cannot keep its settings there.");

    return juce::Result::ok();
}

juce::File getSettingsFolder()
{
    const auto path = settingsFolderBytes();

    if (! isUtf8 (path))
        return {};

    createFolders (path);
    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}

juce::File getSettingsFile (const juce::String& name)
{
    if (! namesOnlyChildren (name))
        return {};

    const auto folder = settingsFolderBytes();

    if (! isUtf8 (folder))
        return {};

    createFolders (folder);

    const auto file = normalise (folder + "/" + name.toStdString());

    if (file == folder || ! staysInside (file, folder))
        return {};

    if (! createFolders (parentOf (file)))
        return {};

    // a link created between the check and here could still point out; look again
    if (! staysInside (file, folder))
        return {};

    return juce::File (juce::String::fromUTF8 (file.data(), (int) file.size()));
}
