// Runs at build time: compiles a script file of the library into engine bytecode and writes
// a C++ file whose one function returns those bytes, so that a new engine loads the
// library instead of compiling it.
//
//     script_bytecode <input.js> <output.cpp> <function name>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>

#include "codepage.h"
#include "script_engine.h"
#include "text.h"

int main(int argc, char** argv) {
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    if (args.size() != 4) {
        std::fputs("usage: script_bytecode <input.js> <output.cpp> <function name>\n", stderr);
        return 2;
    }
    std::ifstream input(args[1], std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(input)),
                             std::istreambuf_iterator<char>());
    if (!input) {
        std::fprintf(stderr, "script_bytecode: cannot read %s\n", args[1]);
        return 1;
    }
    const std::string bytecode = ScriptEngine::compile(utf8_to_gbk(source));
    if (bytecode.empty()) {
        std::fprintf(stderr, "script_bytecode: %s does not compile\n", args[1]);
        return 1;
    }

    const std::string input_path(args[1]);
    std::ostringstream out;
    out << "// Generated from " << input_path.substr(input_path.find_last_of('/') + 1)
        << " at build time; edit that file instead.\n"
        << "#include \"json_library.h\"\n\n"
        << "std::string_view " << args[3] << "() {\n"
        << "    static constexpr char bytes[] = {";
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytecode.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytecode[i]);
        out << (i % 12 == 0 ? "\n        " : " ") << "'\\x" << digits[byte >> 4]
            << digits[byte & 15] << "',";
    }
    out << "\n    };\n"
        << "    return {bytes, sizeof bytes};\n"
        << "}\n";
    std::ofstream output(args[2], std::ios::binary);
    output << out.str();
    output.close();
    if (!output) {
        std::fprintf(stderr, "script_bytecode: cannot write %s\n", args[2]);
        return 1;
    }
    return 0;
}
