# Writes the script INPUT (a .js file) into OUTPUT, a C++ file whose function NAME returns
# it as one raw string, so that the program carries its script text within itself.
file(READ ${INPUT} content)
get_filename_component(source_name ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Generated from ${source_name} at build time; edit that file instead.\n"
                     "#include \"json_library.h\"\n\n"
                     "Text ${NAME}() {\n"
                     "    return Text(R\"js(${content})js\");\n"
                     "}\n")
