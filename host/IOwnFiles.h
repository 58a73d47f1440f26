// IOwnFiles: an optional host service that tells whether a path names one of
// the host's own files (its market store and the caches beside it, its
// configuration store), so that a report is never written over one of them.
#pragma once

namespace host {

class IOwnFiles {
public:
    // gbkPath: a file path in the host's code page; links are followed.
    virtual bool IsOwnFile(const char* gbkPath) = 0;

protected:
    ~IOwnFiles() = default;
};

} // namespace host
