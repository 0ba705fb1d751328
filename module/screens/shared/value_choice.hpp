#pragma once
// One entry of a fixed list a screen offers (a filter, a drop-down, a segmented choice): the value it stores
// or sends, and the label it shows.

struct ValueChoice {
  const char* value;
  const char* label;
};
