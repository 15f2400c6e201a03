// Lists every mutable variable of static storage in the sources of the
// folders given, and fails unless each is one of the three kinds allowed:
// a module's own state struct (one variable per module, in the unnamed
// namespace of its .cpp, of a struct defined in its folder),
// the door context (`door`, doormdm/door_context.cpp) and the local ANSI
// state (`local_ansi_state`, veldcom/local_ansi.cpp). Anything else at
// namespace scope, a static in a function and a static data member are
// named with their file and line.
//
//   file_scope_state ROOT FOLDER...
//
// It reads the sources as tokens (comments, literals and preprocessor lines
// dropped) and follows the braces: it knows the project's declarations, not
// all of C++.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Words, numbers and literals each come as one token, and so does ::. Other punctuation comes one
// character at a time, so >> is two tokens and vector<vector<int>> closes both its brackets
// without a special case.
struct Token {
    std::string text;
    int line = 0;
};

bool is_word_char(char c)
{
    // The cast matters: isalnum is undefined for a negative value, which a plain char holds for
    // bytes above 127 where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Skips a literal that starts at i (a quote); returns the index past it.
std::size_t past_literal(const std::string& text, std::size_t i, int& line)
{
    const char quote = text[i];
    if (quote == '"' && i > 0 && text[i - 1] == 'R') { // raw string R"d(...)d"
        const std::size_t open = text.find('(', i);
        // The delimiter is the text between the quote and the first parenthesis. For R"d(a)b)d" it
        // is d, so the literal ends at )d" and the parenthesis after a does not end it.
        const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
        const std::size_t end = text.find(close, open);
        line += static_cast<int>(std::count(text.begin() + i, text.begin() + end, '\n'));
        return end + close.size();
    }
    // A backslash skips the character after it, so an escaped quote does not end the literal.
    for (++i; i < text.size() && text[i] != quote; ++i)
        if (text[i] == '\\')
            ++i;
    return i + 1;
}

std::vector<Token> tokens_of(const std::string& text)
{
    std::vector<Token> tokens;
    int line = 1;
    // Stays true over blanks and comments, so an indented # still opens a directive.
    bool line_start = true;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (line_start && c == '#') { // a directive, with its continuations
            // A newline after a backslash is counted here and the directive goes on. The newline
            // that ends it is left for the outer loop, which counts it and sets line_start again.
            while (i < text.size() && (text[i] != '\n' || text[i - 1] == '\\')) {
                line += text[i] == '\n' ? 1 : 0;
                ++i;
            }
        } else if (text.compare(i, 2, "//") == 0) {
            // On a last line without a newline find gives npos, which is past the text and ends
            // the loop.
            i = text.find('\n', i);
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i) + 2;
            line += static_cast<int>(std::count(text.begin() + i, text.begin() + end, '\n'));
            i = end;
        } else if (c == '"' || c == '\'') {
            // The R of a raw string was already stored as a word. It goes, so that the whole
            // literal is one token.
            if (!tokens.empty() && tokens.back().text == "R")
                tokens.pop_back();
            i = past_literal(text, i, line);
            // The contents are replaced by a placeholder, so a brace, comma or semicolon inside a
            // literal cannot be taken for structure. The line is the one the literal ends on.
            tokens.push_back({"\"\"", line});
            line_start = false;
        } else if (is_word_char(c)) { // a word, or a number with its ' separators
            // In 1'000 the quote must stay inside the number; on its own it would open a character
            // literal and swallow the code after it.
            std::size_t end = i;
            const bool number = std::isdigit(static_cast<unsigned char>(c)) != 0;
            while (end < text.size() && (is_word_char(text[end]) || (number && text[end] == '\'') ||
                                         (number && text[end] == '.')))
                ++end;
            tokens.push_back({text.substr(i, end - i), line});
            i = end;
            line_start = false;
        } else {
            // Keeping :: whole lets a single : mean an access label, a base list or a bit-field to
            // the code that reads the tokens.
            const bool scope = text.compare(i, 2, "::") == 0;
            tokens.push_back({scope ? "::" : std::string(1, c), line});
            i += scope ? 2 : 1;
            line_start = false;
        }
    }
    return tokens;
}

bool is_identifier(const std::string& text)
{
    // Keywords pass too; callers that must tell const or static apart test for them by name.
    return !text.empty() &&
           (std::isalpha(static_cast<unsigned char>(text[0])) != 0 || text[0] == '_');
}

bool is_class_key(const std::string& text)
{
    return text == "struct" || text == "class" || text == "union" || text == "enum";
}

struct Finding {
    std::string file;
    int line = 0;
    std::string name;
    std::string type; // the declaration's words before the name
    // True also when only an outer namespace is the unnamed one.
    bool anonymous_namespace = false;
    const char* where = ""; // "namespace", "function", "class"
};

// What one declaration (its tokens up to the initializer) declares.
struct Declared {
    // While this is false the other fields keep their defaults, so type_end is 0 and read_scope
    // keeps no words for a next declarator.
    bool variable = false;
    std::size_t type_end = 0; // where the declarator begins
    std::string name;
    std::string type;
    int line = 0;
};

// Splits off the declarator's name and decides whether a mutable object is
// declared: not a function, a type, an alias, a reference or a constant.
Declared classify(const std::vector<Token>& words)
{
    static const std::set<std::string> NOT_OBJECTS = {
        "using",     "typedef",  "namespace", "static_assert", "friend",   "public", "private",
        "protected", "template", "concept",   "return",        "operator", "extern"};
    Declared declared;
    // The two words of "struct X;" would otherwise read as a type and a variable's name.
    const bool forward_declaration = words.size() == 2 && is_class_key(words[0].text);
    if (words.empty() || forward_declaration || NOT_OBJECTS.count(words[0].text) != 0 ||
        std::any_of(words.begin(), words.end(),
                    [](const Token& w) { return w.text == "operator"; }))
        return declared;
    // Up to the initializer; angle brackets and parentheses tracked.
    int angles = 0;
    int parens = 0;
    // Holds words.size() until an identifier is found, which is how a declaration without a name
    // is recognised below.
    std::size_t name_at = words.size();
    bool function_pointer = false;
    bool is_const = false;
    bool after_pointer = false;
    bool has_pointer = false;
    // The last identifier outside angle brackets, before the initializer, is the name: "static
    // std::map<K, V> m = ..." gives m. A parenthesis inside angle brackets is passed over, so
    // std::function<void(int)> f is a variable and not a function.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        if (t == "<" && parens == 0)
            ++angles;
        else if (t == ">" && parens == 0 && angles > 0)
            --angles;
        else if (t == "(" && angles == 0) {
            if (i + 2 < words.size() && words[i + 1].text == "*" &&
                is_identifier(words[i + 2].text)) {
                function_pointer = true;
                // In "int (*handler)(int)" the parenthesis is word 1 and handler word 3. Taking 2
                // off name_at later makes the type end before the parenthesis, as "int".
                name_at = i + 2;
                break;
            }
            return declared; // a function, or an initialisation in parentheses
        } else if (angles == 0 && (t == "=" || t == "{" || t == "[" || t == ":"))
            break;
        else if (angles == 0 && (t == "&" || (t == "&" && i + 1 < words.size())))
            return declared; // a reference
        else if (angles == 0 && t == "*") {
            has_pointer = true;
            after_pointer = true;
            // A const before the star belongs to what is pointed at: "const char* p" is a mutable
            // pointer and is reported. In "char* const p" the const after the star sets the flag
            // again, and p is a constant.
            is_const = false;
            continue;
        } else if (angles == 0 && (t == "const" || t == "constexpr")) {
            if (!has_pointer || after_pointer)
                is_const = true;
        }
        if (angles == 0 && is_identifier(t) && t != "const" && t != "constexpr")
            name_at = i;
        if (t != "*")
            after_pointer = after_pointer && (t == "const");
    }
    // constexpr makes the object itself constant wherever it stands. For "constexpr const char*
    // NAME" the star has cleared is_const, so it is set again here.
    for (const Token& word : words)
        if (word.text == "constexpr")
            is_const = true;
    if (name_at >= words.size() || is_const)
        return declared;
    const std::size_t type_end = function_pointer ? name_at - 2 : name_at;
    if (type_end == 0 && !function_pointer)
        return declared; // a word alone: an expression, not a declaration
    declared.variable = true;
    declared.type_end = type_end;
    declared.name = words[name_at].text;
    declared.line = words[name_at].line;
    // Storage words are left out so that the type can be compared with a struct's name: "static
    // DoorContext door" gives "DoorContext". The rest is joined by blanks, as in "std :: string".
    for (std::size_t i = 0; i < type_end; ++i)
        if (words[i].text != "static" && words[i].text != "inline" && words[i].text != "volatile")
            declared.type += (declared.type.empty() ? "" : " ") + words[i].text;
    if (function_pointer)
        declared.type += " (*)";
    return declared;
}

bool angles_closed(const std::vector<Token>& words)
{
    // Tells a comma between declarators from one between template arguments: at the comma of
    // "std::map<int, int> m" one bracket is still open, so the declaration goes on.
    int angles = 0;
    for (const Token& word : words)
        angles += word.text == "<" ? 1 : word.text == ">" ? -1 : 0;
    return angles <= 0;
}

// A parenthesis outside template arguments: a function's parameters.
bool has_parameters(const std::vector<Token>& words)
{
    // Lets open_brace tell a function body from a braced initialiser: std::function<void(int)>
    // f{g} has its only parenthesis inside angle brackets, so its brace is no body.
    int angles = 0;
    for (const Token& word : words) {
        if (word.text == "<")
            ++angles;
        else if (word.text == ">" && angles > 0)
            --angles;
        else if (word.text == "(" && angles == 0)
            return true;
    }
    return false;
}

// Walks one file's tokens once, from front to back. Call read() a single time, then take the
// results from findings and structs.
class Reader {
public:
    Reader(std::string file, std::vector<Token> tokens)
        : file_(std::move(file)), tokens_(std::move(tokens))
    {
    }

    // The file itself is a named namespace scope: only a "namespace {" inside it turns the
    // anonymous flag on.
    void read() { read_scope("namespace", false); }

    std::vector<Finding> findings;
    // Holds the names of enums and of nested classes as well.
    std::set<std::string> structs; // the class names this file defines

private:
    bool done() const { return at_ >= tokens_.size(); }
    // Valid only while done() is false.
    const std::string& peek() const { return tokens_[at_].text; }

    // Past the balanced group that opens at the current token.
    void skip_group()
    {
        // Only brackets of the opening kind are counted; the other kinds pass as ordinary tokens,
        // which works because the source is balanced.
        const std::string open = peek();
        const std::string close = open == "{" ? "}" : open == "(" ? ")" : "]";
        int depth = 0;
        do {
            if (peek() == open)
                ++depth;
            else if (peek() == close)
                --depth;
            ++at_;
        } while (!done() && depth > 0);
    }

    void note(const Declared& declared, const char* where, bool anonymous)
    {
        findings.push_back({file_, declared.line, declared.name, declared.type, anonymous, where});
    }

    // A function body: any static or thread_local declared in it.
    void read_body()
    {
        // Finds the index past the closing brace by skipping the body, then puts at_ back so that
        // the body can be searched.
        const std::size_t end = [&] {
            const std::size_t start = at_;
            skip_group();
            const std::size_t past = at_;
            at_ = start;
            return past;
        }();
        ++at_;
        // The token at end - 1 is the body's own closing brace. Nested blocks need no tracking, as
        // a static counts at whatever depth it stands.
        while (at_ < end - 1) {
            if (peek() != "static" && peek() != "thread_local") {
                ++at_;
                continue;
            }
            std::vector<Token> words;
            // Stops before the initializer but does not skip it; the outer loop goes on through it
            // and finds a static declared inside it too.
            while (at_ < end - 1 && peek() != ";" && peek() != "=" && peek() != "{")
                words.push_back(tokens_[at_++]);
            const Declared declared = classify(words);
            if (declared.variable)
                note(declared, "function", false);
        }
        at_ = end;
    }

    // Reads declarations up to the end of the scope (a closing brace).
    void read_scope(const char* kind, bool anonymous)
    {
        const bool in_class = std::string(kind) == "class";
        std::vector<Token> words;
        bool initialised = false;
        while (!done() && peek() != "}") {
            const std::string& t = peek();
            // A : after a single word in a class is an access label. Ending the "declaration"
            // there keeps "public" from becoming part of the next one.
            if (t == ";" || (t == ":" && in_class && words.size() == 1)) {
                ++at_;
                finish(words, in_class, anonymous);
                words.clear();
                initialised = false;
            } else if (t == "(" || t == "[") {
                // The group is taken whole, so commas inside it do not split the declaration, and
                // the = in "void f(int a = 1)" does not mark it as initialised.
                const std::size_t start = at_;
                skip_group();
                for (std::size_t i = start; i < at_ && !initialised; ++i)
                    words.push_back(tokens_[i]);
            } else if (t == "=") {
                // From here to the next comma or semicolon the tokens are dropped; the = itself is
                // kept so that classify stops at it.
                initialised = true;
                words.push_back(tokens_[at_++]);
            } else if (t == "," && (initialised || angles_closed(words))) {
                // The next declarator of the same declaration.
                ++at_;
                const Declared first = finish(words, in_class, anonymous);
                // Keeps the shared type for the next name. In "int a = f(1, 2), b;" the words "int
                // a =" give type_end 1, "int" stays, and b is read as "int b". After a constant
                // nothing is kept, and the next name, alone, is no declaration.
                words.resize(first.variable ? first.type_end : 0);
                initialised = false;
            } else if (t == "{") {
                open_brace(words, initialised, anonymous);
            } else {
                if (!initialised)
                    words.push_back(tokens_[at_]);
                ++at_;
            }
        }
        if (!done())
            ++at_; // the closing brace
    }

    // Decides what an opening brace starts. The order of the tests counts, and so does what is
    // left in words: they are cleared after a namespace or function, which no semicolon has to
    // end, and kept after a class or initialiser for the ; or comma that follows.
    void open_brace(std::vector<Token>& words, bool initialised, bool anonymous)
    {
        const bool named_namespace =
            !words.empty() && (words[0].text == "namespace" || words[0].text == "inline");
        // extern "C" { arrives as two words, extern and the literal's placeholder, and its
        // contents are read as namespace scope.
        if (named_namespace || (words.size() == 2 && words[0].text == "extern")) {
            const bool unnamed = words.size() == 1 && words[0].text == "namespace";
            ++at_;
            // The flag is handed down, so a named namespace inside an unnamed one still counts as
            // unnamed.
            read_scope("namespace", anonymous || unnamed);
            words.clear();
            return;
        }
        if (initialised) {
            skip_group();
            return;
        }
        std::size_t key = 0;
        // Moves key past the template parameters. In "template < typename T > struct Box" the
        // brackets close at word 4, so key becomes 5, the word struct.
        if (!words.empty() && words[0].text == "template") {
            int angles = 0;
            for (key = 1; key < words.size(); ++key) {
                angles += words[key].text == "<" ? 1 : words[key].text == ">" ? -1 : 0;
                if (angles == 0)
                    break;
            }
            ++key;
        }
        // Accepts a class key with no name, with a name, or with a name followed by a base list or
        // final, and the enum class form. "struct X f() {" does not match, since f follows the
        // name; it goes on to the function test.
        const bool class_head =
            key < words.size() && is_class_key(words[key].text) &&
            (key + 1 == words.size() || words[key + 1].text == "class" ||
             (key + 2 <= words.size() && (key + 2 == words.size() || words[key + 2].text == ":" ||
                                          words[key + 2].text == "final")));
        if (class_head) {
            // In "enum class X" the name comes one word later.
            std::size_t name = key + 1;
            if (name < words.size() && words[name].text == "class")
                ++name;
            if (name < words.size())
                structs.insert(words[name].text);
            ++at_;
            if (words[key].text == "enum")
                read_enum();
            else
                read_scope("class", anonymous);
            words.push_back({"{}", 0}); // what follows may declare an object of it
            return;
        }
        if (has_parameters(words)) {
            read_body();
            words.clear();
            return;
        }
        // For "int n{0};" the words "int n" stay, and the semicolon after the brace reports n.
        skip_group(); // an initialiser in braces
    }

    void read_enum()
    {
        // Enumerators are constants, and their commas and = signs would read as declarators in
        // read_scope.
        while (!done() && peek() != "}")
            ++at_;
        ++at_;
    }

    Declared finish(const std::vector<Token>& words, bool in_class, bool anonymous)
    {
        auto start = words.begin();
        // A class defined in the declaration: what follows its body is the object.
        for (auto w = words.begin(); w != words.end(); ++w)
            if (w->text == "{}")
                start = w + 1;
        std::vector<Token> declaration(start, words.end());
        // In "struct S { ... } state;" only "state" is left after the body, and classify takes a
        // lone word for an expression. The made-up type word lets it be seen as a variable; as it
        // matches no struct's name, refusal turns such an object down.
        if (start != words.begin() && !declaration.empty())
            declaration.insert(declaration.begin(), {"<unnamed>", 0});
        // A class member that starts with neither word is part of each object, not static storage,
        // and is passed over.
        const bool member = in_class && (declaration.empty() || (declaration[0].text != "static" &&
                                                                 declaration[0].text != "inline"));
        const bool is_extern_declaration = !declaration.empty() && declaration[0].text == "extern";
        if (member || is_extern_declaration)
            return {};
        Declared declared = classify(declaration);
        if (declared.variable)
            note(declared, in_class ? "class" : "namespace", anonymous);
        declared.type_end += static_cast<std::size_t>(start - words.begin());
        return declared;
    }

    std::string file_;
    std::vector<Token> tokens_;
    // Index of the current token. It only moves forward, except where read_body measures a body
    // and returns to its start.
    std::size_t at_ = 0;
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The module of a file: its folder and its name without the extension.
std::string module_of(const std::string& file)
{
    // veldcom/chat.cpp and veldcom/chat.h both give veldcom/chat, so they share one count of state
    // variables.
    return file.substr(0, file.rfind('.'));
}

// The layer's folder: its internal/ headers are the folder's too.
std::string folder_of(const std::string& file)
{
    return file.substr(0, file.find('/'));
}

// Why a finding is not allowed, or "" when it is.
std::string refusal(const Finding& finding, const std::set<std::string>& folder_structs,
                    std::map<std::string, int>& states_in_module)
{
    // Turned into a string because == on two const char* would compare addresses, not text.
    if (std::string(finding.where) == "function")
        return "a static in a function, outside its module's state struct";
    if (std::string(finding.where) == "class")
        return "a static data member, outside its module's state struct";
    // The two named exceptions come before the struct and namespace tests, so they need not meet
    // them. The paths are relative to ROOT, so ROOT must be the folder that holds doormdm and
    // veldcom.
    if (finding.file == "doormdm/door_context.cpp" && finding.name == "door" &&
        finding.type == "DoorContext")
        return "";
    if (finding.file == "veldcom/local_ansi.cpp" && finding.name == "local_ansi_state" &&
        finding.type == "LocalAnsiState")
        return "";
    // The whole type text must be a struct's name: int, or a pointer to a state struct, does not
    // match.
    if (folder_structs.count(finding.type) == 0)
        return "not a state struct of its folder's";
    // An unnamed namespace in a header would give every source that includes it a variable of its
    // own.
    if (!finding.anonymous_namespace || finding.file.ends_with(".h"))
        return "a module's state belongs in the unnamed namespace of its .cpp";
    // Counts only variables that passed all the tests above: the first makes it 1 and is allowed,
    // the second makes it 2 and is refused. Call refusal once for each finding, or the count is
    // wrong.
    if (++states_in_module[module_of(finding.file)] > 1)
        return "a second state variable in its module";
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: file_scope_state ROOT FOLDER...\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i)
        for (const auto& entry : fs::recursive_directory_iterator(root / argv[i])) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".cpp" || extension == ".h")
                files.push_back(fs::relative(entry.path(), root).generic_string());
        }
    std::sort(files.begin(), files.end());

    std::vector<Finding> findings;
    std::map<std::string, std::set<std::string>> structs_of_folder;
    for (const std::string& file : files) {
        Reader reader(file, tokens_of(read_file(root / file)));
        reader.read();
        structs_of_folder[folder_of(file)].insert(reader.structs.begin(), reader.structs.end());
        findings.insert(findings.end(), reader.findings.begin(), reader.findings.end());
    }
    std::map<std::string, int> states_in_module;
    int refused = 0;
    for (const Finding& finding : findings) {
        const std::string why =
            refusal(finding, structs_of_folder[folder_of(finding.file)], states_in_module);
        if (why.empty())
            continue;
        std::cout << finding.file << ":" << finding.line << ": '" << finding.name << "' ("
                  << finding.type << "): " << why << "\n";
        ++refused;
    }
    if (refused > 0)
        std::cout << refused << " mutable variable(s) outside a module's state struct, the door "
                  << "context and the local ANSI state\n";
    return refused > 0 ? 1 : 0;
}
