/*
 * Checks the XML parser and its node tree. Parser tests feed text to Parse, which returns either
 * the message of the thrown failure or an owned tree, and Dump renders that tree as one line to be
 * compared with the expected string. Node tests mostly build trees by hand with addNode, which
 * takes ownership of what it is given, and look at lookup, conversion of values and destruction.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "base/xml.h"
#include "writer/ByteWriter.h"

namespace {

using XML::Node;

// The outcome of a parse: the message of the failure, or "" and the tree.
struct Outcome {
    std::string error;
    std::unique_ptr<Node> tree;
};

// Runs the action and returns its failure as text, or an empty string if nothing was thrown. The
// char* handler has to stand first: a thrown char* also converts to const char*, and the second
// handler would then take it and leak the copy. The const: prefix lets a test tell which of the
// two kinds was thrown.
template <typename Action>
std::string CatchMessage(Action action) {
    try {
        action();
    } catch (char* message) {  // parse failures: an owned copy
        std::string text = message;
        delete[] message;
        return text;
    } catch (const char* message) {  // constant literals, never released
        return std::string("const:") + message;
    }
    return "";
}

Outcome Parse(const std::string& text) {
    Outcome outcome;
    XML::Parser parser;
    parser.setData(text);
    // When parseDocument throws, reset is not reached and the tree stays null, which the
    // malformation test relies on.
    outcome.error = CatchMessage([&] { outcome.tree.reset(parser.parseDocument()); });
    return outcome;
}

std::string Escaped(const std::string& text) {
    std::string out;
    // Unsigned, because a byte such as 0xC3 in a signed char would be negative and print as
    // ffffffc3 instead of c3.
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Compact picture of a tree: doc[...], <element>'value'[...], @attribute='value',
// ?target'content', xml[...] for the declaration.
std::string Dump(const Node& node) {
    std::string out;
    switch (node.type) {
        case XML::Document:
            out = "doc";
            break;
        case XML::Element:
            out = "<" + Escaped(node.name) + ">";
            break;
        case XML::Attribute:
            out = "@" + node.name + "=";
            break;
        case XML::ProcessingInstruction:
            out = "?" + node.name;
            break;
        case XML::Declaration:
            out = "xml";
            break;
    }
    // An empty attribute value is still shown, as @e='', while an element without text or children
    // shows its name alone.
    if (!node.value.empty() || node.type == XML::Attribute) {
        out += "'" + Escaped(node.value) + "'";
    }
    if (!node.children.empty()) {
        out += "[";
        for (size_t i = 0; i < node.children.size(); ++i) {
            out += (i ? " " : "") + Dump(*node.children[i]);
        }
        out += "]";
    }
    return out;
}

struct TreeCase {
    const char* input;
    const char* tree;
};

TEST(XmlParser, BuildsTheExpectedTrees) {
    // Numeric references keep one byte: 321 is 0x141, so 0x41 or 'A' is left. Only a small x marks
    // hexadecimal; X41 is read as decimal and gives 0. Text pieces around children join into one
    // value, so t, u and w become 'tuw'. After the root, processing instructions are kept, but a
    // second element, text or a DOCTYPE ends the parse without an error. The literal with \xB7 is
    // split because the hex escape would take the b after it as a further digit.
    const TreeCase cases[] = {
        {"<?xml version='1.0'?><a/>", "doc[xml[@version='1.0'] <a>]"},
        {"<?xml?><a/>", "doc[xml <a>]"},
        {"<?xml version=\"1.0\"encoding='x' ?>\n<a/>",
         "doc[xml[@version='1.0' @encoding='x'] <a>]"},
        {"<CONFIG><WIDTH>640</WIDTH></CONFIG>", "doc[<CONFIG>[<WIDTH>'640']]"},
        {"<CONFIG>\n  <WIDTH>640</WIDTH>\n</CONFIG>", "doc[<CONFIG>'\\x0a  \\x0a'[<WIDTH>'640']]"},
        {"<a x='1'y='2'/>", "doc[<a>[@x='1' @y='2']]"},
        {"<a x = '1' x='2' ><b/></a>", "doc[<a>[@x='1' @x='2' <b>]]"},
        {"<a v='x\ty\nz' w=\"it's\" e=''/>", "doc[<a>[@v='x\\x09y\\x0az' @w='it's' @e='']]"},
        {"<a v='x&amp;y' w='a&lt;'/>", "doc[<a>[@v='x&y' @w='a<']]"},
        {"<a>1 &lt; 2 &gt; 0 &quot;&apos;&amp;</a>", "doc[<a>'1 < 2 > 0 \"'&']"},
        {"<a>&#65;&#x42;</a>", "doc[<a>'AB']"},
        {"<a>&#321;</a>", "doc[<a>'A']"},
        {"<a>&#X41;</a>", "doc[<a>'\\x00']"},
        {"<a>&#99999999999;</a>", "doc[<a>'\\xff']"},  // saturates, low byte taken
        {"<a>1 > 0</a>", "doc[<a>'1 > 0']"},
        {"<a><![CDATA[<b>&amp;</b>]]></a>", "doc[<a>'<b>&amp;</b>']"},
        {"<a>x<![CDATA[]]>y<!---->z</a>", "doc[<a>'xyz']"},
        {"<a><?pi some data?></a>", "doc[<a>[?pi'some data']]"},
        {"<a>t<?pi?>u<b>v</b>w</a>", "doc[<a>'tuw'[?pi <b>'v']]"},
        {"<?pi x?> <!-- c --><a/>\n<?q y ?><!--d-->", "doc[?pi'x' <a> ?q'y ']"},
        {"<a/><b/>", "doc[<a>]"},
        {"<a/>text <b>", "doc[<a>]"},
        {"<a/><!DOCTYPE b>", "doc[<a>]"},
        {"<_a/>", "doc[<_a>]"},
        {"<a:b/>", "doc[<a:b>]"},
        {"<a.b-c></a.b-c >", "doc[<a.b-c>]"},
        {"<a\xB7"
         "b/>",
         "doc[<a\\xb7b>]"},
        {"<a>\xC3\xA9</a>", "doc[<a>'\\xc3\\xa9']"},
    };
    for (const TreeCase& c : cases) {
        Outcome outcome = Parse(c.input);
        ASSERT_EQ(outcome.error, "") << c.input;
        EXPECT_EQ(Dump(*outcome.tree), c.tree) << c.input;
    }
}

struct ErrorCase {
    const char* input;
    const char* message;
};

TEST(XmlParser, ReportsEachMalformation) {
    const std::string eof = "Unexpected end of file.";
    // Position decides some messages: the XML declaration is recognised only at the very start, so
    // one leading blank turns it into a processing instruction with a reserved name. At the start,
    // xml-stylesheet is taken for a declaration because it begins with the same letters. A
    // character reference without its semicolon runs on to the end of the input. The literal for
    // the nameless processing instruction is in two parts because two question marks and a closing
    // bracket form a trigraph.
    const ErrorCase cases[] = {
        {"", "Unexpected end of file."},
        {"  \n\t", "Missing content"},
        {"\xEF\xBB\xBF<a/>", "Missing content"},
        {"<1a/>", "Missing content"},
        {"<-a/>", "Missing content"},
        {"<", "Unexpected end of file."},
        {"<a", "Tag not terminated properly."},
        {"<a/", "Unexpected end of file."},
        {"<a x='1'>", "Unexpected end of file."},
        {"<a x='1'", "Unexpected end of file."},
        {"<a x", "Unexpected end of file."},
        {"<a x=", "Unexpected end of file."},
        {"<a x='abc", "Unexpected end of file."},
        {"<a>&amp</a>", "Unexpected end of file."},
        {"<a><![CDATA[abc", "Unexpected end of file."},
        {"<a><!-- abc", "Unexpected end of file."},
        {"<!-- abc", "Unexpected end of file."},
        {" <?xml version='1.0'?><a/>",
         "Processing instructions cannot have the reserved name 'xml'"},
        {"<a><?xml v?></a>", "Processing instructions cannot have the reserved name 'xml'"},
        {"<?xml-stylesheet href='a'?><a/>", "XML declaration does not end with ?>"},
        {"<?xml version='1.0' <a/>", "XML declaration does not end with ?>"},
        {"<?xml version='1.0' x?><a/>", "Equals sign missing in attribute."},
        {"<a><?"
         "?></a>",
         "Valid processing instructions have to have a name."},
        {"<a><?pi data</a>", "Unterminated processing instruction!"},
        {"<!DOCTYPE a><a/>", "DocType is not yet implemented."},
        {"<a x='1'>text", "No ending tag for a"},
        {"<a></ >", "No ending tag for a"},
        {"<a><!x></a>", "No ending tag for a"},
        {"<a></b>", "End tag name 'b' does not match start tag name 'a'"},
        {"<a><b></a></b>", "End tag name 'a' does not match start tag name 'b'"},
        {"<a></a x>", "End tag missing: '>'"},
        {"<a></a", "End tag missing: '>'"},
        {"<a x=1/>", "Value missing in attribute"},
        {"<a x></a>", "Equals sign missing in attribute."},
        {"<a x='<'/>", "Invalid character '<' in attribute value"},
        {"<a>&nbsp;</a>", "Unknown char reference: nbsp"},
        {"<a>& amp;</a>", "Unknown char reference:  amp"},
        {"<a v='&AMP;'/>", "Unknown char reference: AMP"},
        {"<a>x]]>y</a>", "Character data cannot contain ']]>'"},
        {"<a/ >", "Tag not terminated properly."},
        {"<a 'x'>", "Tag not terminated properly."},
    };
    for (const ErrorCase& c : cases) {
        Outcome outcome = Parse(c.input);
        EXPECT_EQ(outcome.error, c.message) << c.input;
        EXPECT_EQ(outcome.tree, nullptr) << c.input;
    }
}

TEST(XmlParser, DeepNestingFailsCleanlyAndTheLimitItselfParses) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "<a>";
        }
        for (int i = 0; i < depth; ++i) {
            text += "</a>";
        }
        return text;
    };
    Outcome deepest = Parse(nested(XML::Parser::kMaxDepth));
    ASSERT_EQ(deepest.error, "");
    // Every element nests in the one before, so the tree holds kMaxDepth elements and the document
    // node.
    EXPECT_EQ(deepest.tree->getTotalNodeCount(), XML::Parser::kMaxDepth + 1);
    EXPECT_EQ(Parse(nested(XML::Parser::kMaxDepth + 1)).error, "Elements are nested too deeply.");
    EXPECT_EQ(Parse(std::string(3000000, '<') + "a>").error, "Missing content");
    std::string opened;
    for (int i = 0; i < 200000; ++i) {
        opened += "<a>";
    }
    // None of these 200000 elements is closed, yet the depth is the error reported, so the limit
    // must be checked on the way down, before the end of the input is reached.
    EXPECT_EQ(Parse(opened).error, "Elements are nested too deeply.");
}

TEST(XmlParser, SecondParseNeedsNewData) {
    XML::Parser parser;
    parser.setData("<a/>");
    std::unique_ptr<Node> first(parser.parseDocument());
    EXPECT_EQ(CatchMessage([&] { parser.parseDocument(); }), "Unexpected end of file.");
    parser.setData("<b/>");
    std::unique_ptr<Node> second(parser.parseDocument());
    EXPECT_EQ(Dump(*second), "doc[<b>]");
}

TEST(XmlParser, LoadDataReadsBlocksUpToTheirFirstNul) {
    TempDir dir;
    std::string first = "<a>x";
    first += '\0';
    // The NUL is the fifth character, so 1019 more fill the block of 1024 and the end tag opens
    // the next block. The loader keeps 4 characters of the first block and all of the second,
    // which joins to an element a with the text x.
    first += std::string(1024 - first.size(), 'y');  // dropped: same block as the NUL
    std::string text = first + "</a>";
    writer::WriteFile(dir / "c.xml", std::vector<uint8_t>(text.begin(), text.end()));
    XML::Parser parser;
    parser.loadData(dir / "c.xml");
    std::unique_ptr<Node> tree(parser.parseDocument());
    EXPECT_EQ(Dump(*tree), "doc[<a>'x']");

    EXPECT_EQ(CatchMessage([&] { parser.loadData(dir / "missing.xml"); }),
              "const:Couldn't open file.");
}

// ---- node tree ----

std::unique_ptr<Node> MakeNode(int type, const std::string& name, const std::string& value = "") {
    std::unique_ptr<Node> node(new Node(type));
    node->name = name;
    node->value = value;
    return node;
}

TEST(XmlNode, FindNodeCountsMatchesOfAnyKind) {
    Node parent;
    EXPECT_EQ(parent.addNode(MakeNode(XML::Element, "A").release()), 0);
    EXPECT_EQ(parent.addNode(MakeNode(XML::Attribute, "B").release()), 1);
    EXPECT_EQ(parent.addNode(MakeNode(XML::Attribute, "A").release()), 2);
    EXPECT_EQ(parent.findNode("A", 0, false), parent.getNode(0));
    // The index counts matches of the name, not children: match 1 of A is the attribute at
    // position 2.
    EXPECT_EQ(parent.findNode("A", 1, false), parent.getNode(2));
    EXPECT_EQ(parent.findNode("A", 2, false), nullptr);
    EXPECT_EQ(parent.findNode("A", -1, false), nullptr);
    EXPECT_EQ(parent.findNode("a", 0, false), nullptr);
    EXPECT_EQ(parent.getNode(3), nullptr);
    EXPECT_EQ(CatchMessage([&] { parent.findNode("A", 2, true); }), "const:Node was not found.");
    EXPECT_TRUE(parent.hasNode("A"));
    // hasNode looks for elements only, and B is an attribute.
    EXPECT_FALSE(parent.hasNode("B"));
}

TEST(XmlNode, AttributesComeFirstAndAreFoundAsKeys) {
    Outcome with = Parse("<GFX WIDTH='5'><WIDTH>7</WIDTH><HEIGHT>9</HEIGHT></GFX>");
    ASSERT_EQ(with.error, "");
    const Node* gfx = with.tree->findNode("GFX", 0, true);
    // Attributes are stored before child elements, so a lookup with index 0 gets the attribute's 5
    // and index 1 the element's 7.
    EXPECT_EQ(gfx->findNode("WIDTH", 0, false)->type, XML::Attribute);
    EXPECT_EQ(gfx->findNode("WIDTH", 0, false)->asInteger(), 5);
    EXPECT_EQ(gfx->findNode("WIDTH", 1, false)->asInteger(), 7);
    EXPECT_TRUE(gfx->hasNode("WIDTH"));

    Outcome only = Parse("<GFX WIDTH='5'/>");
    EXPECT_FALSE(only.tree->getNode(0)->hasNode("WIDTH"));
    EXPECT_EQ(only.tree->getTotalNodeCount(), 3);
    EXPECT_EQ(Node().getTotalNodeCount(), 1);
}

TEST(XmlNode, ConversionsOfValues) {
    struct Case {
        const char* value;
        bool asBool;
        int asInteger;
    } cases[] = {
        {"1", true, 1},
        {"10", true, 10},
        {"x1", true, 0},
        {"true", true, 0},
        {"0", false, 0},
        {"", false, 0},
        {"True", false, 0},
        {"TRUE", false, 0},
        {" true", false, 0},
        {"yes", false, 0},
        {"  42  ", false, 42},
        {"\n-7", false, -7},
        {"0x10", true, 0},
        {"abc", false, 0},
        {"800px", false, 800},
        {"99999999999", false, INT_MAX},
        {"-99999999999", false, INT_MIN},
    };
    // In these cases a value counts as true when it contains the digit 1 or is exactly true, so 10
    // and 0x10 are true but 42 is not. The integer is read in base 10 after leading blanks, up to
    // the first character that does not fit: 800px gives 800, 0x10 gives 0. Values out of range
    // stop at INT_MAX or INT_MIN.
    for (const Case& c : cases) {
        std::unique_ptr<Node> node = MakeNode(XML::Element, "v", c.value);
        EXPECT_EQ(node->asBool(), c.asBool) << c.value;
        EXPECT_EQ(node->asInteger(), c.asInteger) << c.value;
        EXPECT_EQ(&node->asString(), &node->value);
    }
}

TEST(XmlNode, LookupAttributeReadsHexAndDecimal) {
    // Only a small 0x selects base 16: 0x1F is 16 + 15 = 31, while 0X1F is read as decimal and
    // ends after the 0. Reading stops at the first character that is not a digit of the base.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {
        {"0x1F", 31},   {"0X1F", 0}, {"12abc", 12},
        {"0x", 0},      {"-3", -3},  {"0xFFFFFFFFFF", INT_MAX},
        {"0x1Fzz", 31},
    };
    for (const Case& c : cases) {
        Node element;
        element.addNode(MakeNode(XML::Element, "v", "99").release());  // elements do not count
        element.addNode(MakeNode(XML::Attribute, "v", c.value).release());
        element.addNode(MakeNode(XML::Attribute, "v", "77").release());
        int signedOut = -1;
        unsigned unsignedOut = 0;
        EXPECT_TRUE(element.lookupAttribute("v", signedOut)) << c.value;
        EXPECT_TRUE(element.lookupAttribute("v", unsignedOut)) << c.value;
        EXPECT_EQ(signedOut, c.expected) << c.value;
        EXPECT_EQ(unsignedOut, static_cast<unsigned>(c.expected)) << c.value;
    }
    Node element;
    element.addNode(MakeNode(XML::Element, "w", "5").release());
    int out = 123;
    std::string text = "kept";
    // A failed lookup returns false and leaves the output as it was, so a caller can put a default
    // there first.
    EXPECT_FALSE(element.lookupAttribute("w", out));
    EXPECT_FALSE(element.lookupAttribute("w", text));
    EXPECT_EQ(out, 123);
    EXPECT_EQ(text, "kept");
    element.addNode(MakeNode(XML::Attribute, "w", " a b ").release());
    EXPECT_TRUE(element.lookupAttribute("w", text));
    EXPECT_EQ(text, " a b ");
}

// A node that counts its own destruction.
class CountedNode : public Node {
public:
    // Keeps a reference, so the counter has to outlive each node.
    explicit CountedNode(int& counter) : destroyed(counter) {}
    // override compiles only if Node's destructor is virtual, which deleting children through Node
    // pointers depends on.
    ~CountedNode() override { ++destroyed; }

private:
    int& destroyed;
};

TEST(XmlNode, OwnershipDestroysEachNodeOnce) {
    int destroyed = 0;
    {
        std::unique_ptr<Node> document(new Node(XML::Document));
        Node* root = new CountedNode(destroyed);
        document->addNode(root);
        root->addNode(new CountedNode(destroyed));
        root->addNode(nullptr);  // null entries are skipped
        Node* inner = new CountedNode(destroyed);
        root->addNode(inner);
        inner->addNode(new CountedNode(destroyed));
        // Document, root, its first child, inner and inner's child. The null entry is not counted,
        // though it does take a place in children.
        EXPECT_EQ(document->getTotalNodeCount(), 5);

        // Lives on the stack, so removeNode must not delete a node it does not find among the
        // children.
        CountedNode stranger(destroyed);
        root->removeNode(&stranger);  // not a child: untouched
        EXPECT_EQ(root->children.size(), 3u);
        EXPECT_EQ(destroyed, 0);

        // The u suffix selects the overload by position; a plain 0 could also mean a null node
        // pointer.
        root->removeNode(0u);  // later children move up
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(root->getNode(1), inner);
        root->removeNode(7u);
        root->removeNode(inner);  // destroys inner and its child
        EXPECT_EQ(destroyed, 3);
        // What is left is the null entry.
        EXPECT_EQ(root->children.size(), 1u);
        root->addNode(new CountedNode(destroyed));
    }
    // the root, the node added last, and the stranger on the stack
    EXPECT_EQ(destroyed, 6);
}

}  // namespace
