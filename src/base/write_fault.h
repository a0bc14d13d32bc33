#pragma once

// The test hook behind set_write_fault (write_replacing.h), shared by every checked writer.
namespace base {

// True when the write about to be made is the one set_write_fault chose to fail.
bool next_write_fails();

}  // namespace base
