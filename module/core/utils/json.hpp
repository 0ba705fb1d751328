#pragma once

// The module's JSON. Every unit of the module reads or writes records as JSON, and the library is all
// templates: left alone, each unit that parses or prints a document compiles its own copy of the parser
// and the serializer (most of a record unit's code and compile time). The declarations below tell every
// unit that includes this header that json.cpp compiles them once; the others call that copy. Of the value
// type only its four large members are compiled there too (each unit keeps the small ones, to inline them:
// a document read field by field is 5% slower when every member is a call). Include this header rather
// than the library's own.
#include <nlohmann/json.hpp>

#include <string>

// For nlohmann::json and nlohmann::ordered_json (members kept in the order they were set): the lexer and
// parser for text held in a std::string and in a character range (a std::string_view or a C string), the
// document builders behind parse() with and without a callback, the serializer behind dump(), and the
// read-only iterator. (The writable iterator has members that only compile for the read-only one, so it
// cannot be compiled whole.)
#ifndef TAVRIN_JSON_INSTANTIATE
#define TAVRIN_JSON_TEMPLATE extern template
#else
#define TAVRIN_JSON_TEMPLATE template
#endif

TAVRIN_JSON_TEMPLATE class nlohmann::detail::lexer<
    nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::lexer<nlohmann::json,
                                                   nlohmann::detail::iterator_input_adapter<const char*>>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::lexer<
    nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::lexer<nlohmann::ordered_json,
                                                   nlohmann::detail::iterator_input_adapter<const char*>>;

TAVRIN_JSON_TEMPLATE class nlohmann::detail::parser<
    nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::parser<nlohmann::json,
                                                    nlohmann::detail::iterator_input_adapter<const char*>>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::parser<
    nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::parser<nlohmann::ordered_json,
                                                    nlohmann::detail::iterator_input_adapter<const char*>>;

TAVRIN_JSON_TEMPLATE class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;

TAVRIN_JSON_TEMPLATE class nlohmann::detail::serializer<nlohmann::json>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::serializer<nlohmann::ordered_json>;

TAVRIN_JSON_TEMPLATE class nlohmann::detail::iter_impl<const nlohmann::json>;
TAVRIN_JSON_TEMPLATE class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;

// The value type's large members: the destructor's release of a value's contents, the copy, the
// constructor from a braced list, and dump().
TAVRIN_JSON_TEMPLATE void nlohmann::json::json_value::destroy(nlohmann::detail::value_t) noexcept;
TAVRIN_JSON_TEMPLATE nlohmann::json::basic_json(const nlohmann::json&);
TAVRIN_JSON_TEMPLATE nlohmann::json::basic_json(nlohmann::json::initializer_list_t, bool,
                                                nlohmann::detail::value_t);
TAVRIN_JSON_TEMPLATE std::string nlohmann::json::dump(int, char, bool,
                                                      nlohmann::detail::error_handler_t) const;
TAVRIN_JSON_TEMPLATE void nlohmann::ordered_json::json_value::destroy(nlohmann::detail::value_t) noexcept;
TAVRIN_JSON_TEMPLATE nlohmann::ordered_json::basic_json(const nlohmann::ordered_json&);
TAVRIN_JSON_TEMPLATE nlohmann::ordered_json::basic_json(nlohmann::ordered_json::initializer_list_t, bool,
                                                        nlohmann::detail::value_t);
TAVRIN_JSON_TEMPLATE std::string nlohmann::ordered_json::dump(int, char, bool,
                                                              nlohmann::detail::error_handler_t) const;

#undef TAVRIN_JSON_TEMPLATE
