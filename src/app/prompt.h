#pragma once

#include "text.h"

/// Shows `message` in the modal PromptWindow; returns when that window has been closed.
void show_prompt(const Text& message);
