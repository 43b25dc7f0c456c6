// FileObject: a file descriptor (a pipe end, a socket, a standard stream or a file) as a kernel object.
#pragma once

#include "os/kernel/KernelObject.h"

namespace os::kernel {

class FileObject : public KernelObject {
public:
    static constexpr DWORD kAllAccess = 0x001F01FF; // FILE_ALL_ACCESS

    enum class Ownership { Owned, Borrowed };
    // A Borrowed descriptor (the process's standard streams) is not closed with the object: closing descriptor
    // 0, 1 or 2 would let the next file opened take its place.
    FileObject(int fd, Ownership ownership);
    ~FileObject() override;

    ObjectType Type() const override { return ObjectType::File; }
    int Descriptor() const { return m_fd; }
    // A pipe or a socket: reads at end of file report a broken pipe, and PeekNamedPipe works.
    bool IsPipe() const { return m_pipe; }

protected:
    GenericMapping Mapping() const override;

private:
    int m_fd;
    Ownership m_ownership;
    bool m_pipe;
};

} // namespace os::kernel
