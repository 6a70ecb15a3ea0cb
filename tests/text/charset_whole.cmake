# Conversions of whole texts: one-pass AnsiToUtf8 against the steps through
# UTF-16, and the lossless check of Utf8ToAnsiWhole.
qinghe_add_test(charset_whole_tests SOURCES charset_whole_test.cpp LIBS qinghe_text)
