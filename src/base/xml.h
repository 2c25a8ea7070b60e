#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Limits.h"

// A small XML reader for the settings file: a recursive-descent parser over a byte string
// and the tree of nodes it builds.
//
// Failures are thrown as C strings. The parser throws a newly allocated copy of its message
// (char*, released by the catcher with delete[]); "Couldn't open file." and findNode's
// "Node was not found." are thrown as constant literals (const char*, never released).
namespace XML {

enum NodeType {
    Document = 0,
    Element = 1,
    Attribute = 2,
    ProcessingInstruction = 3,
    Declaration = 4,
};

// One node of every kind. Text content is not a node: it is collected into the value of
// the element that contains it. A node owns its children.
class Node {
public:
    explicit Node(int kind = Element) : type(kind) {}
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Appends the child and takes ownership of it; returns its index.
    int addNode(Node* child);
    // True if some child element has this name (attributes do not count).
    bool hasNode(const std::string& name) const;
    // Destroys and removes the child at this index; out-of-range indexes do nothing.
    void removeNode(unsigned index);
    // Destroys and removes this child; a pointer that is not a child is left alone.
    void removeNode(Node* child);
    // The index-th direct child of this name, attributes included. Without a match: null,
    // or the literal "Node was not found." thrown when mustExist is set.
    Node* findNode(const std::string& name, int index, bool mustExist) const;
    Node* getNode(unsigned index) const;
    // This node plus every node below it.
    int getTotalNodeCount() const;

    const std::string& asString() const { return value; }
    // Converted as by atoi; values beyond the int range saturate.
    int asInteger() const;
    // True if the value contains '1' anywhere or is exactly "true".
    bool asBool() const;
    // Reads the first attribute of this name: "0x" starts a hexadecimal value, anything
    // else is read as by atoi. False (out untouched) when there is no such attribute.
    bool lookupAttribute(const std::string& name, unsigned& out) const;
    bool lookupAttribute(const std::string& name, int& out) const;
    bool lookupAttribute(const std::string& name, std::string& out) const;

    std::string value;
    std::string name;
    std::vector<Node*> children;
    int type;

private:
    const Node* findAttribute(const std::string& name) const;
};

class Parser {
public:
    // Elements nested deeper than this fail the parse instead of exhausting the stack.
    static constexpr int kMaxDepth = limits::kXmlDepth;

    Parser() = default;
    virtual ~Parser() = default;

    // Reads the whole file; throws "Couldn't open file." when it cannot be opened.
    void loadData(const std::string& fileName);
    void setData(const std::string& text);
    // Parses the document; the caller owns the returned tree.
    Node* parseDocument();

    struct State {
        uint32_t position;
        char current;
    };

private:
    void readChar(bool endAllowed);
    bool endOfData() const;
    bool doesStreamMatchString(const std::string& literal);
    State SaveState() const { return State{position, current}; }
    void RestoreState(State state);
    [[noreturn]] void reportError(const std::string& message);

    void skipWhitespace();
    bool parseWhitespace();
    bool parseName(std::string& out);
    bool parseEq();
    bool parseAttributeValue(std::string& out);
    bool parseAttribute(Node* owner);
    char parseReference();
    bool parseCharData(Node* element);
    bool parseCDSection(Node* element);
    bool parseComment();
    bool parseProcessingInstruction(Node* owner);
    void parseDocType(Node* document);
    void parseXMLDeclaration(Node* document);
    bool parseMisc(Node* owner);
    bool parseProlog(Node* document);
    bool parseElement(Node* parent);
    void parseContent(Node* element);
    bool parseETag(Node* element);

    char current = 0;
    std::string data;
    uint32_t position = 0;
    int depth = 0;
};

}  // namespace XML
