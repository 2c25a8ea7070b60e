/*
 * Exercises an array of owned entry pointers through its public calls, using a destruction counter
 * and the captured log as evidence. The misuse test runs a table of bad calls and compares the
 * exact warnings, then checks that a refused entry was not destroyed. The ownership test walks one
 * buffer through replace, delete, flush, re-create and free while a single running count rises.
 * The last test records which virtual methods the base class reaches when Delete and Free are
 * called.
 */
#include <gtest/gtest.h>

#include <string>

#include "Buffer.h"
#include "CapturedLog.h"

namespace {

// An entry that counts its own destruction.
class Counted : public BufferEntry {
public:
    // Keeps a reference, so the counter must outlive the entry; the tests declare it before the
    // buffer that destroys entries.
    explicit Counted(int& counter) : destroyed(counter) {}
    ~Counted() override { ++destroyed; }

private:
    int& destroyed;
};

// Delete is expected to log these two Add messages as well, because it empties a slot by calling
// Add with a null entry.
const std::string kAddNoArray = "NULL buffer array in Buffer::Add(int, BufferEntry *)";
const std::string kAddWrongIndex = "Wrong Index in Buffer::Add(int, BufferEntry *)";
const std::string kGetNoArray = "NULL buffer array in Buffer::Get(int)";

// The messages of the captured log's warnings, in order.
std::vector<std::string> Warnings(const std::string& log) {
    std::vector<std::string> messages;
    size_t start = 0;
    while (start < log.size()) {
        // On a last line without a newline, end is npos; end - start is then a huge count, which
        // substr cuts to the rest of the text.
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end - start);
        EXPECT_EQ(line.rfind("Warning (tests/Buffer.cpp,", 0), 0u) << line;
        // Skips the three characters "): " that close the source location, leaving the bare
        // message.
        messages.push_back(line.substr(line.find("): ") + 3));
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return messages;
}

TEST(Buffer, MisuseIsWarnedAndRefusedEntriesStayWithTheCaller) {
    struct Case {
        int size;  // -1: no array made
        int index;
        const char* operation;
        std::vector<std::string> warnings;
    } cases[] = {
        {-1, 0, "add", {kAddNoArray}},
        {-1, 0, "delete", {kAddNoArray}},
        {-1, 0, "get", {kGetNoArray}},
        {3, 3, "add", {kAddWrongIndex}},
        {3, -1, "add", {kAddWrongIndex}},
        {3, 3, "delete", {kAddWrongIndex}},
        {3, 3, "get", {}},
        {3, -1, "get", {}},
        {0, 0, "add", {kAddWrongIndex}},
    };
    for (const Case& c : cases) {
        std::string context = std::string(c.operation) + " size " + std::to_string(c.size) +
                              " index " + std::to_string(c.index);
        int destroyed = 0;
        // Lives on the stack, so a buffer that took ownership would wrongly delete it. The count
        // is read after the buffer's scope ends but before this object's own destructor adds one.
        Counted refused(destroyed);
        {
            CapturedLog log;
            Buffer buffer;
            if (c.size >= 0) {
                buffer.Create(c.size);
            }
            std::string op = c.operation;
            if (op == "add") {
                buffer.Add(c.index, &refused);
            } else if (op == "delete") {
                buffer.Delete(c.index);
            } else {
                // An index outside the array gives null silently; a warning is expected just when
                // no array exists.
                EXPECT_EQ(buffer.Get(c.index), nullptr) << context;
            }
            EXPECT_EQ(Warnings(log.Text()), c.warnings) << context;
        }
        EXPECT_EQ(destroyed, 0) << context;
    }
}

TEST(Buffer, OwnsItsEntries) {
    CapturedLog log;
    int destroyed = 0;
    Buffer buffer;
    EXPECT_EQ(buffer.Create(4), 0);
    EXPECT_EQ(buffer.GetSize(), 4);
    Counted* first = new Counted(destroyed);
    buffer.Add(1, first);
    EXPECT_EQ(buffer.Get(1), first);
    EXPECT_EQ(buffer.Get(0), nullptr);

    buffer.Add(1, new Counted(destroyed));  // replaces: the old entry is destroyed first
    EXPECT_EQ(destroyed, 1);
    buffer.Delete(0);  // empty slot: nothing happens
    EXPECT_EQ(destroyed, 1);
    buffer.Delete(1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(buffer.Get(1), nullptr);

    buffer.Add(0, new Counted(destroyed));
    buffer.Add(3, new Counted(destroyed));
    buffer.Flush();  // entries go, slots stay
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(buffer.GetSize(), 4);

    buffer.Add(2, new Counted(destroyed));
    buffer.Create(2);  // a new array only after the old entries are destroyed
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(buffer.GetSize(), 2);
    EXPECT_EQ(buffer.Get(0), nullptr);

    buffer.Add(1, new Counted(destroyed));
    buffer.Free();
    EXPECT_EQ(destroyed, 6);
    EXPECT_EQ(buffer.GetSize(), 0);
    buffer.Free();  // nothing held: nothing happens
    EXPECT_EQ(log.Text(), "");

    {
        Buffer scoped;
        scoped.Create(2);
        scoped.Add(0, new Counted(destroyed));
        scoped.Add(1, new Counted(destroyed));
    }
    // Six earlier destructions plus the two entries still held when the scope ended.
    EXPECT_EQ(destroyed, 8);
}

// Virtual operations reach an override, also from Delete and Free.
class TracingBuffer : public Buffer {
public:
    void Add(int index, BufferEntry* entry) override {
        // The sign tells a real entry from null, so Delete(1) leaves "add1-".
        trace += "add" + std::to_string(index) + (entry ? "+" : "-") + " ";
        Buffer::Add(index, entry);
    }
    void Flush() override {
        trace += "flush ";
        Buffer::Flush();
    }
    std::string trace;
};

TEST(Buffer, DeleteAndFreeGoThroughTheVirtualOperations) {
    TracingBuffer buffer;
    buffer.Create(2);
    buffer.Delete(1);
    buffer.Free();
    // Read while the buffer is still alive, so nothing its destructor does can appear in the
    // trace.
    EXPECT_EQ(buffer.trace, "add1- flush ");
}

}  // namespace
