// Memory made ahead of need by a thread of its own.
//
// The system clears every page it hands out, and on some machines (a
// virtual machine's host backs the page then) a page's first touch costs
// far more than its making. Where a hot loop takes memory from the system
// every so often, a reserve of units made (and touched) on another core
// keeps that cost out of the loop: the taker gets a unit made ahead, or
// nothing and makes one itself, and either way the reserve is made up
// again in the background.
//
// The thread starts with the first unit asked for and sleeps while nobody
// takes units. A reserve that serves memory the program may still take
// after main (the tile stores) is made with new and kept; one that is
// destroyed stops its thread, waiting for a unit being made, and gives back
// the units it holds. If the thread cannot start, units are only ever made
// where they are needed.
//
// Threads: any thread may take and keep units.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CMadeAhead {
public:
    // A unit of the reserve's size, made and ready for use, or nullptr.
    using Make = uint8_t* (*)();
    // Gives a unit the reserve cannot use back to the system.
    using Give = void (*)(uint8_t*);

    // Units from make, given back through give; ready are kept made, and
    // the thread is woken once fewer than low remain.
    CMadeAhead(Make make, Give give, size_t ready, size_t low)
        : m_make(make), m_give(give), m_readyCount(ready), m_low(low) {}
    CMadeAhead(const CMadeAhead&) = delete;
    CMadeAhead& operator=(const CMadeAhead&) = delete;
    // Nobody may take or keep units any more.
    ~CMadeAhead();

    // A unit made ahead, or nullptr when none is ready; either way the
    // thread is asked to make the reserve up.
    uint8_t* take();
    // Puts a unit made elsewhere (and not needed after all) in the
    // reserve; false, the unit given back to the system, when there is no
    // room for it.
    bool keep(uint8_t* unit);
    // How many units wait made once the thread is idle (for tests and
    // benchmarks).
    size_t readyWhenFilled();

private:
    bool keepLocked(uint8_t* unit);
    void askLocked();
    void fill();

    const Make m_make;
    const Give m_give;
    const size_t m_readyCount, m_low;
    std::mutex m_lock;
    std::vector<uint8_t*> m_ready;
    std::thread m_filler;
    std::condition_variable m_wake, m_idle;
    bool m_filling = false, m_noFiller = false, m_stop = false;
};
