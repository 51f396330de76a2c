# Writes the script library INPUT (a .js file) into OUTPUT, a C++ file that holds it as
# one raw string, so that the program carries its script text within itself.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "// Generated from json_library.js at build time; edit that file instead.\n"
                     "#include \"json_library.h\"\n\n"
                     "Text json_library_text() {\n"
                     "    return Text(R\"js(${content})js\");\n"
                     "}\n")
