#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Bounded cache indexed directly by id. Eviction is first in, first out and is tested
// before each insertion while more than `limit` objects are held, so up to limit + 1
// objects stay alive. Lookups do not touch the order.
template <class T>
class Cache {
public:
    Cache() = default;
    virtual ~Cache() { DestroyHeld(); }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    void setLimit(uint32_t value) { limit = value; }
    uint32_t getLimit() const { return limit; }
    void setOwning(bool value) { owning = value; }

    void setCacheSize(uint16_t count) {
        DestroyHeld();
        order.clear();
        slots.assign(count, nullptr);
    }

    // The object held under id, or null; ids beyond the slot count are never held.
    T* find(uint32_t id) const { return id < slots.size() ? slots[id] : nullptr; }
    uint32_t slotCount() const { return static_cast<uint32_t>(slots.size()); }
    size_t held() const { return order.size(); }

    // Stores a newly loaded object. An id beyond the slot count is refused: the object
    // then stays with the caller.
    void addEntry(uint32_t id, T* object) {
        if (id >= slots.size()) {
            return;
        }
        while (order.size() > limit) {
            uint32_t oldest = order.front();
            order.pop_front();
            if (owning) {
                delete slots[oldest];
            }
            slots[oldest] = nullptr;
        }
        slots[id] = object;
        order.push_back(id);
    }

private:
    void DestroyHeld() {
        if (!owning) {
            return;
        }
        for (T*& slot : slots) {
            delete slot;
            slot = nullptr;
        }
    }

    std::deque<uint32_t> order;
    std::vector<T*> slots;
    uint32_t limit = 1;
    bool owning = false;
};
