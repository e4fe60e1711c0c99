// File streams: a file descriptor behind the TStream interface, and the safe
// way to replace a file.
//
// TFileStream is a file descriptor; TSafeFileStream writes a new file beside
// its target and replaces the target only when Commit succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Stream.h"

// Open modes, numbered as the stored settings and callers expect them. On
// this system the sharing bits are accepted and not enforced.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// Why a file could not be opened.
enum TFileOpenError : int32_t {
    foeNone = 0,
    foeMissing,    // no such file or folder
    foeDenied,     // not allowed
    foeNotRegular, // a folder, FIFO, socket or device: never a file to read or write here
    foeOther,
};

// Opens fileName with the open(2) flags given, the one way every reader and
// writer here opens an existing path: a FIFO or a device is refused, never
// waited on. The open itself cannot block (O_NONBLOCK, cleared again once the
// descriptor is known to be a regular file), and anything but a regular file
// is closed again before a byte is read. The descriptor, or -1 with why set.
int openRegularFile(const std::string& fileName, int flags, TFileOpenError& why);

// The user's words for why a file could not be opened.
const char* fileOpenErrorText(TFileOpenError why);

// A file. Check isOpen() after construction (createFileStream does).
// fmCreate creates the file or truncates an existing one and opens it for
// reading and writing; the other modes open an existing regular file.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint32_t mode);
    ~TFileStream() override;

    bool isOpen() const { return m_fd >= 0; }
    // Why the constructor opened nothing; foeNone when it did.
    TFileOpenError OpenError() const { return m_openError; }
    int Handle() const { return m_fd; }
    const std::string& FileName() const { return m_fileName; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    bool SetSize(int64_t newSize) override;
    int64_t Size() override;

protected:
    TFileStream() = default;
    void close();

    int m_fd = -1;
    std::string m_fileName;
    TFileOpenError m_openError = foeNone;
};

// A new file written beside fileName under a temporary name. Commit flushes
// it, renames it over fileName and syncs the folder; without a successful
// Commit the temporary file is removed when the stream goes, so a failed save
// never destroys the previous file. The new file keeps the permission bits of
// the one it replaces; when fileName is a symbolic link, the file the link
// leads to is replaced and the link stays. The temporary name is hidden and
// fits the folder's name limit whatever the length of fileName, and the
// temporary is locked (flock) while it is written. Opening the stream first
// removes what earlier saves of the same file left when they were killed
// mid-write: temporaries of exactly that naming, of this user, whose writer
// is no running process and whose lock nobody holds. Nothing else beside
// the file is touched.
class TSafeFileStream : public TFileStream {
public:
    explicit TSafeFileStream(const std::string& fileName);
    ~TSafeFileStream() override;

    // The file Commit replaces: fileName with its symbolic links followed.
    const std::string& TargetName() const { return m_target; }
    // False when anything failed. The target is then untouched, unless only
    // the sync of its folder failed: the new content is in place but might
    // not survive a crash.
    bool Commit();

private:
    std::string m_target;
};

// An open file stream, or none when the file cannot be created or opened
// (then why, when given, says why).
std::unique_ptr<TFileStream> createFileStream(const std::string& fileName, uint32_t mode,
                                              TFileOpenError* why = nullptr);

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG
// instead of raising SIGXFSZ, whose default ends the program: the save then
// reports its failure and removes its temporary, and the open documents
// live on. Called once at program start (and by the batch render).
void ignoreFileSizeLimitSignal();
