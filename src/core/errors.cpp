/*
 * Builds the printed forms of failures: a Varnu_error formats itself, and standard exceptions are
 * mapped onto the same kinds, with anything unrecognised shown as a Failure.
 */
#include "core/errors.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

std::string Varnu_error::printed() const {
  std::string out = kind();
  if (has_message()) {
    out += "(\"";
    out += message_;
    out += "\")";
  }
  return out;
}

Sys_error sys_error(const std::string& path, int err) {
  return Sys_error(path + ": " + std::strerror(err));
}

Sys_error sys_error(const std::string& path) { return sys_error(path, errno); }

std::string printed_error(const std::exception& e) {
  if (auto* v = dynamic_cast<const Varnu_error*>(&e)) return v->printed();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out_of_memory";
  if (dynamic_cast<const std::out_of_range*>(&e))
    return "Invalid_argument(\"index out of bounds\")";
  if (dynamic_cast<const std::invalid_argument*>(&e))
    return std::string("Invalid_argument(\"") + e.what() + "\")";
  return std::string("Failure(\"") + e.what() + "\")";
}

// Rethrows the exception in flight to learn its type, so it must be called from a handler: a bare
// throw with no active exception ends the program.
std::string printed_current_error() {
  try {
    throw;
  } catch (const std::exception& e) {
    return printed_error(e);
  } catch (...) {
    return "Failure(\"unknown error\")";
  }
}
