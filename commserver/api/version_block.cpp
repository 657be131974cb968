// The version block the About box reads from this library's file: a marker, then "Key=Value"
// texts, each zero-terminated, ended by an empty text.
__attribute__((used)) static const char kVersionBlock[] =
    "\0CORVANE-VERSION-BLOCK\0ProductVersion=" CORVANE_VERSION "\0FileVersion=" CORVANE_VERSION "\0";
