// Mapping a script file under a read lease, and the lease-break handler that turns the mapping
// into private memory at the same address before the file may change.
#include "script/MappedScript.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One slot a live mapping. The handler may run on any thread at any time, so a slot changes
// hands only through its state: a mapping is copied at most once, and never while it is freed.
enum SlotState : int { FREE, LEASED, BUSY, COPIED };
struct Slot {
    std::atomic<int> state{FREE};
    char* base = nullptr;
    size_t reserved = 0;
    int fd = -1;
};
constexpr size_t SLOTS = 8;
std::array<Slot, SLOTS> slots;

// The mapping of `slot` copied into anonymous memory that then takes its place, pages and
// address alike, and the lease given up so the writer goes on. Only system calls and memcpy.
void copyOut(Slot& slot)
{
    void* copy = mmap(nullptr, slot.reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy != MAP_FAILED) {
        std::memcpy(copy, slot.base, slot.reserved);
        mprotect(copy, slot.reserved, PROT_READ);
        if (mremap(copy, slot.reserved, slot.reserved, MREMAP_MAYMOVE | MREMAP_FIXED, slot.base) == MAP_FAILED)
            munmap(copy, slot.reserved);
    }
    fcntl(slot.fd, F_SETLEASE, F_UNLCK);
}

int leaseSignal()
{
    return SIGRTMIN + 3;
}

void onLeaseBreak(int, siginfo_t* info, void*)
{
    const int saved_errno = errno;
    for (Slot& slot : slots) {
        int leased = LEASED;
        if (slot.fd != info->si_fd || !slot.state.compare_exchange_strong(leased, BUSY))
            continue;
        copyOut(slot);
        slot.state.store(COPIED);
    }
    errno = saved_errno;
}

bool handlerInstalled()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(leaseSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

int claimSlot()
{
    for (size_t i = 0; i < SLOTS; ++i) {
        int free = FREE;
        if (slots[i].state.compare_exchange_strong(free, BUSY))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::unique_ptr<MappedScript> MappedScript::map(int fd, size_t extra)
{
    if (!handlerInstalled())
        return nullptr;
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    const int slot = claimSlot();
    auto give_up = [&] {
        fcntl(own, F_SETLEASE, F_UNLCK);
        close(own);
        if (slot >= 0)
            slots[static_cast<size_t>(slot)].state.store(FREE);
        return nullptr;
    };
    // No writer may hold the file while the lease is taken, and none may open it after without
    // breaking the lease first; so the size read after taking it stays true while it lasts.
    struct stat st {};
    if (slot < 0 || fcntl(own, F_SETSIG, leaseSignal()) != 0 || fcntl(own, F_SETLEASE, F_RDLCK) != 0 ||
        fstat(own, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return give_up();
    const size_t file_size = static_cast<size_t>(st.st_size);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t reserved = (file_size + extra + page - 1) / page * page;
    // Anonymous pages for the whole, then the file over its start: what lies after the file's end
    // is zeroed memory of our own.
    void* base = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return give_up();
    // Read-only at first, so that the page tables are filled in one go without copying a page.
    if (mmap(base, file_size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, own, 0) == MAP_FAILED) {
        munmap(base, reserved);
        return give_up();
    }
    Slot& s = slots[static_cast<size_t>(slot)];
    s.base = static_cast<char*>(base);
    s.reserved = reserved;
    s.fd = own;
    s.state.store(LEASED);
    auto mapped = std::make_unique<MappedScript>(static_cast<char*>(base), reserved, file_size, own, slot);
    // A break that came before the slot was ready found nothing to copy: copy now.
    int leased = LEASED;
    if (fcntl(own, F_GETLEASE) != F_RDLCK && s.state.compare_exchange_strong(leased, BUSY)) {
        copyOut(s);
        s.state.store(COPIED);
    }
    return mapped;
}

bool MappedScript::writableFrom(size_t offset)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t first = std::min(offset, reserved_) / page * page;
    return first >= reserved_ || mprotect(base_ + first, reserved_ - first, PROT_READ | PROT_WRITE) == 0;
}

void MappedScript::seal()
{
    mprotect(base_, reserved_, PROT_READ);
}

bool MappedScript::copied() const
{
    return slots[static_cast<size_t>(slot_)].state.load() == COPIED;
}

MappedScript::~MappedScript()
{
    Slot& slot = slots[static_cast<size_t>(slot_)];
    // Wait out a handler that is copying, then keep it away.
    for (;;) {
        int state = slot.state.load();
        if (state != BUSY && slot.state.compare_exchange_weak(state, BUSY))
            break;
    }
    fcntl(fd_, F_SETLEASE, F_UNLCK);
    munmap(base_, reserved_);
    close(fd_);
    slot.fd = -1;
    slot.state.store(FREE);
}
