#pragma once
// The user agreement the first-run page shows, with line feeds between paragraphs.

extern const char* const agreementText;
