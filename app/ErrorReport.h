#pragma once

#include <QString>
#include <exception>

// The message of any exception: the server's text for database errors.
QString ExceptionText(const std::exception_ptr &error);

// An error that ends a step here: written to the log (always) and shown.
void ReportError(const std::exception_ptr &error);
