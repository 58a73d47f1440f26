// The custom index file's path below the host directory.
#include "index/IndexFile.h"

#include "common/Text.h"
#include "index/YieldItem.h"

std::string IndexFilePath(std::string_view hostDirGbk)
{
    std::string path(hostDirGbk);
    if (!path.empty() && common::FindLastSeparator(path) != path.size() - 1)
        path.push_back('\\');
    return path + kIndexFileRelPath;
}
