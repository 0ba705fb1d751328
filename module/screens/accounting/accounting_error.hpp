#pragma once
// The one text the accounting screens show for a failed call: the failure's text without a leading
// "Exception: ", trimmed.
//
//   } catch (...) {
//     AppSnackBar::showError(context, _accountingError(std::current_exception()));
//   }

#include <exception>
#include <string>
#include <string_view>

std::string _accountingError(std::string_view failureText);
std::string _accountingError(const std::exception& failure);
// "An unknown error occurred" for a failure that is not an exception.
std::string _accountingError(std::exception_ptr failure);
// The text of a failed write: when its outcome is unknown (no answer came, a 5xx) that it may have been
// recorded (`writeFailureText`), else `_accountingError` of it.
std::string _accountingWriteError(const std::exception_ptr& failure);
