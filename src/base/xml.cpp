/*
 * Parses XML text into a tree of owned nodes and answers queries on that tree. loadData or setData
 * must supply the text before parseDocument, which reads the first character and descends through
 * one method per grammar rule. The rules share one character of lookahead, `current`, while
 * `position` stands on the byte after it. An optional rule that does not recognise its opening
 * characters returns false with the input where it was, so the next can be tried; once past them,
 * broken input is thrown as an error.
 */
#include "base/xml.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace XML {

namespace {

const char whitespaceSet[] = " \t\n\r";
const char firstNameSet[] = "_:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char nameSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\xB7.-_:";

// True when c is one of the bytes of the set; the byte 0 is in no set.
bool isInSet(const char* set, char c) {
    // strchr would find the set's terminator for byte 0, and loops such as skipWhitespace would
    // then spin at the end of the data, where current stays 0.
    return c != 0 && std::strchr(set, c) != nullptr;
}

// strtol, clamped to the int range so that huge values saturate instead of wrapping.
int toInt(const char* text, int base) {
    long value = std::strtol(text, nullptr, base);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Keeps the element depth of a parse in step with the recursion.
class DepthGuard {
public:
    explicit DepthGuard(int& counter) : depth(counter) { ++depth; }
    // Runs during unwinding too, so a thrown parse error leaves the counter balanced.
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth;
};

}  // namespace

// ---- Node ----

Node::~Node() {
    // A node owns its children, so deleting the document frees the whole tree.
    for (Node* child : children) {
        delete child;
    }
}

// Takes ownership of child. The returned index holds only until an earlier sibling is removed.
int Node::addNode(Node* child) {
    children.push_back(child);
    return static_cast<int>(children.size()) - 1;
}

bool Node::hasNode(const std::string& wanted) const {
    for (const Node* child : children) {
        if (child && child->type == Element && child->name == wanted) {
            return true;
        }
    }
    return false;
}

void Node::removeNode(unsigned index) {
    if (index >= children.size()) {
        return;
    }
    // Frees the whole subtree; later siblings then move down by one index.
    delete children[index];
    children.erase(children.begin() + index);
}

void Node::removeNode(Node* child) {
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] == child) {
            removeNode(static_cast<unsigned>(i));
            return;
        }
    }
}

Node* Node::findNode(const std::string& wanted, int index, bool mustExist) const {
    int matches = 0;
    for (Node* child : children) {
        // The type is not compared, unlike in hasNode, so an attribute answers to its name just as
        // a child element does. Parsed attributes come first, being added before the content.
        if (child && child->name == wanted) {
            if (matches == index) {
                return child;
            }
            ++matches;
        }
    }
    if (mustExist) {
        throw "Node was not found.";
    }
    return nullptr;
}

Node* Node::getNode(unsigned index) const {
    return index < children.size() ? children[index] : nullptr;
}

// Counts this node and everything below it, attributes included: <a b="1"><c/></a> gives 3 for a.
int Node::getTotalNodeCount() const {
    int total = 1;
    for (const Node* child : children) {
        if (child) {
            total += child->getTotalNodeCount();
        }
    }
    return total;
}

int Node::asInteger() const {
    // Decimal only, stopping at the first character that is no digit: "12abc" gives 12, and "0x10"
    // or empty text gives 0.
    return toInt(value.c_str(), 10);
}

bool Node::asBool() const {
    // A '1' anywhere is enough, so "10" is true; the word must be exactly "true" in lower case.
    return value.find('1') != std::string::npos || value == "true";
}

const Node* Node::findAttribute(const std::string& wanted) const {
    for (unsigned i = 0; i < children.size(); ++i) {
        const Node* child = getNode(i);
        if (child && child->type == Attribute && child->name == wanted) {
            return child;
        }
    }
    return nullptr;
}

bool Node::lookupAttribute(const std::string& wanted, int& out) const {
    const Node* attribute = findAttribute(wanted);
    if (!attribute) {
        return false;
    }
    const std::string& text = attribute->value;
    // The prefix is cut off before conversion: "0x1F" is read as "1F" in base 16, giving 31. A
    // leading zero does not mean octal, so "010" gives 10.
    out = startsWith(text, "0x") ? toInt(text.c_str() + 2, 16) : toInt(text.c_str(), 10);
    return true;
}

bool Node::lookupAttribute(const std::string& wanted, unsigned& out) const {
    int number = 0;
    if (!lookupAttribute(wanted, number)) {
        return false;
    }
    // The number has been through the int overload: "-1" becomes 4294967295, while large positive
    // values stop at 2147483647.
    out = static_cast<unsigned>(number);
    return true;
}

bool Node::lookupAttribute(const std::string& wanted, std::string& out) const {
    const Node* attribute = findAttribute(wanted);
    if (!attribute) {
        return false;
    }
    out = attribute->value;
    return true;
}

// ---- Parser: input and reading primitives ----

void Parser::loadData(const std::string& fileName) {
    FILE* file = std::fopen(fileName.c_str(), "r");
    if (!file) {
        throw "Couldn't open file.";
    }
    std::string text;
    char block[1024];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // A block counts only up to its first NUL byte.
        text.append(block, strnlen(block, got));
    }
    std::fclose(file);
    setData(text);
}

void Parser::setData(const std::string& text) {
    // Positions are 32-bit; a longer text is cut where they would wrap.
    data = text.substr(0, UINT32_MAX - 1);
    // current is not reset here; parseDocument loads it with its first read.
    position = 0;
    depth = 0;
}

bool Parser::endOfData() const {
    // Already true while current still holds the last byte. Rules that look for the end of input
    // therefore test current for 0 instead.
    return position >= data.size();
}

void Parser::readChar(bool endAllowed) {
    if (!endOfData()) {
        current = data[position++];
        return;
    }
    // 0 marks the end. position stays put, so further reads keep giving 0.
    current = 0;
    if (!endAllowed) {
        reportError("Unexpected end of file.");
    }
}

// Consumes the literal only when all of it matches; otherwise position and current both go back.
// In "]]]>" the first try for "]]>" fails at the third bracket, and the rollback lets the next try
// start at the second.
bool Parser::doesStreamMatchString(const std::string& literal) {
    if (literal.empty()) {
        return false;
    }
    State start = SaveState();
    for (char c : literal) {
        if (current != c) {
            RestoreState(start);
            return false;
        }
        // The literal may be the last thing in the text, so running out here is no error.
        readChar(true);
    }
    return true;
}

void Parser::RestoreState(State state) {
    position = state.position;
    current = state.current;
}

void Parser::reportError(const std::string& message) {
    char* copy = new char[message.size() + 1];
    std::memcpy(copy, message.c_str(), message.size() + 1);
    // Throws a heap array as char*, to be released with delete[] by whoever catches it. loadData
    // and findNode throw string literals as const char*, which must not be deleted.
    throw copy;
}

// ---- Parser: grammar rules ----

Node* Parser::parseDocument() {
    depth = 0;
    // Loads the lookahead that every rule expects; empty text fails here.
    readChar(false);
    // Held by a unique_ptr until the end, so an error thrown by a rule frees the partly built
    // tree.
    std::unique_ptr<Node> document(new Node(Document));
    parseProlog(document.get());
    if (!parseElement(document.get())) {
        reportError("Missing content");
    }
    while (parseMisc(document.get())) {
    }
    return document.release();
}

void Parser::skipWhitespace() {
    while (isInSet(whitespaceSet, current)) {
        readChar(true);
    }
}

bool Parser::parseWhitespace() {
    if (!isInSet(whitespaceSet, current)) {
        return false;
    }
    skipWhitespace();
    return true;
}

bool Parser::parseName(std::string& out) {
    if (!isInSet(firstNameSet, current)) {
        return false;
    }
    out.clear();
    while (isInSet(nameSet, current)) {
        out += current;
        readChar(true);
    }
    return true;
}

bool Parser::parseEq() {
    skipWhitespace();
    bool found = current == '=';
    // Consumes a character whether or not it was '='; the caller turns false into an error, so
    // nothing needs putting back.
    readChar(false);
    skipWhitespace();
    return found;
}

bool Parser::parseAttributeValue(std::string& out) {
    if (current != '"' && current != '\'') {
        return false;
    }
    const char delimiter = current;
    readChar(false);
    std::string text;
    while (current != delimiter) {
        if (current == '<') {
            reportError("Invalid character '<' in attribute value");
        }
        if (current == '&') {
            // The decoded character is appended without being compared with the delimiter, so
            // "a&quot;b" yields a"b instead of ending at the quote.
            text += parseReference();
        } else {
            text += current;
            readChar(false);
        }
    }
    out = text;
    readChar(false);
    return true;
}

bool Parser::parseAttribute(Node* owner) {
    std::string name;
    if (!parseName(name)) {
        return false;
    }
    if (!parseEq()) {
        reportError("Equals sign missing in attribute.");
    }
    std::string value;
    if (!parseAttributeValue(value)) {
        reportError("Value missing in attribute");
    }
    std::unique_ptr<Node> attribute(new Node(Attribute));
    attribute->name = name;
    attribute->value = value;
    owner->addNode(attribute.release());
    return true;
}

char Parser::parseReference() {
    if (current != '&') {
        reportError("All references have to begin with '&'");
    }
    readChar(false);
    std::string name;
    while (current != ';') {
        name += current;
        readChar(false);
    }
    char result;
    // Must come before the plain "#" test, which would read "x41" as decimal and get 0. Here
    // "#x41" gives 0x41, the letter A, as does "#65" below.
    if (startsWith(name, "#x")) {
        result = static_cast<char>(toInt(name.c_str() + 2, 16) & 0xFF);
    } else if (startsWith(name, "#")) {
        result = static_cast<char>(toInt(name.c_str() + 1, 10) & 0xFF);
    } else if (name == "amp") {
        result = '&';
    } else if (name == "lt") {
        result = '<';
    } else if (name == "gt") {
        result = '>';
    } else if (name == "quot") {
        result = '"';
    } else if (name == "apos") {
        result = '\'';
    } else {
        reportError("Unknown char reference: " + name);
    }
    readChar(true);
    return result;
}

bool Parser::parseCharData(Node* element) {
    std::string run;
    while (current != '<' && current != '&' && current != 0) {
        run += current;
        readChar(true);
    }
    // A run ends at '<' or '&', so the sequence is found only when written out literally; "]]&gt;"
    // passes.
    if (run.find("]]>") != std::string::npos) {
        reportError("Character data cannot contain ']]>'");
    }
    element->value += run;
    return !run.empty();
}

bool Parser::parseCDSection(Node* element) {
    if (!doesStreamMatchString("<![CDATA[")) {
        return false;
    }
    std::string text;
    while (!doesStreamMatchString("]]>")) {
        // Reached only when no terminator starts here. Reading on with readChar(false) makes an
        // unclosed section an error instead of an endless loop.
        text += current;
        readChar(false);
    }
    element->value += text;
    return true;
}

bool Parser::parseComment() {
    if (!doesStreamMatchString("<!--")) {
        return false;
    }
    while (!doesStreamMatchString("-->")) {
        readChar(false);
    }
    return true;
}

bool Parser::parseProcessingInstruction(Node* owner) {
    if (!doesStreamMatchString("<?")) {
        return false;
    }
    std::string target;
    if (!parseName(target)) {
        reportError("Valid processing instructions have to have a name.");
    }
    // The declaration is matched only at the very start of the document, so one placed later
    // arrives here and is rejected.
    if (target == "xml") {
        reportError("Processing instructions cannot have the reserved name 'xml'");
    }
    std::unique_ptr<Node> instruction(new Node(ProcessingInstruction));
    instruction->name = target;
    skipWhitespace();
    std::string content;
    while (!doesStreamMatchString("?>")) {
        // The end is tested here, and the read below permits it, so that the error names the
        // instruction.
        if (current == 0) {
            reportError("Unterminated processing instruction!");
        }
        content += current;
        readChar(true);
    }
    instruction->value = content;
    owner->addNode(instruction.release());
    return true;
}

void Parser::parseDocType(Node* /*document*/) {
    if (doesStreamMatchString("<!DOCTYPE")) {
        reportError("DocType is not yet implemented.");
    }
}

void Parser::parseXMLDeclaration(Node* document) {
    if (!doesStreamMatchString("<?xml")) {
        return;
    }
    std::unique_ptr<Node> declaration(new Node(Declaration));
    do {
        parseWhitespace();
    } while (parseAttribute(declaration.get()));
    parseWhitespace();
    if (!doesStreamMatchString("?>")) {
        reportError("XML declaration does not end with ?>");
    }
    document->addNode(declaration.release());
}

bool Parser::parseMisc(Node* owner) {
    return parseWhitespace() || parseComment() || parseProcessingInstruction(owner);
}

bool Parser::parseProlog(Node* document) {
    parseXMLDeclaration(document);
    while (parseMisc(document)) {
    }
    parseDocType(document);
    while (parseMisc(document)) {
    }
    return true;
}

bool Parser::parseElement(Node* parent) {
    if (current != '<') {
        return false;
    }
    State start = SaveState();
    readChar(false);
    std::string name;
    if (!parseName(name)) {
        // "</", "<!" and "<?" also begin with '<'; giving it back lets parseContent stop at an end
        // tag that parseETag can then match.
        RestoreState(start);
        return false;
    }
    // Counted only once a name is read, and held through parseContent, so depth equals the number
    // of open elements. Exactly kMaxDepth levels are accepted.
    DepthGuard guard(depth);
    if (depth > kMaxDepth) {
        reportError("Elements are nested too deeply.");
    }
    std::unique_ptr<Node> element(new Node(Element));
    element->name = name;
    do {
        skipWhitespace();
    } while (parseAttribute(element.get()));

    if (current == '/') {
        readChar(false);
        if (current != '>') {
            reportError("Tag not terminated properly.");
        }
        // The root may close on the last byte of the text, so the end is allowed here; after an
        // opening tag it is not.
        readChar(true);
    } else if (current == '>') {
        readChar(false);
        parseContent(element.get());
        if (!parseETag(element.get())) {
            reportError("No ending tag for " + name);
        }
    } else {
        reportError("Tag not terminated properly.");
    }
    // Attached only when complete; until then an error frees the element with its children.
    parent->addNode(element.release());
    return true;
}

void Parser::parseContent(Node* element) {
    for (;;) {
        // Each rule returns false without consuming anything, so the order only has to try markup
        // before text. Text around children is joined: <a>x<b/>y</a> gives a the value "xy" and
        // one child.
        if (parseCDSection(element) || parseProcessingInstruction(element) || parseComment() ||
            parseElement(element) || parseCharData(element)) {
            continue;
        }
        // What remains is an end tag, the end of the data or markup no rule accepts; parseElement
        // decides by calling parseETag.
        if (current != '&') {
            return;
        }
        element->value += parseReference();
    }
}

bool Parser::parseETag(Node* element) {
    if (!doesStreamMatchString("</")) {
        return false;
    }
    std::string name;
    if (!parseName(name)) {
        return false;
    }
    if (name != element->name) {
        reportError("End tag name '" + name + "' does not match start tag name '" + element->name +
                    "'");
    }
    skipWhitespace();
    if (current != '>') {
        reportError("End tag missing: '>'");
    }
    readChar(true);
    return true;
}

}  // namespace XML
