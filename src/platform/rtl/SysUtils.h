#pragma once
// The platform's error classes. Every failure inside the process is one of these; the data layer
// and the server raise them, the window or the application object shows them.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// Text that is not a number where one is required.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A variant that cannot take the type asked of it.
class EVariantTypeCastError : public Exception {
public:
    using Exception::Exception;
};

// An index into a variant array outside its bounds.
class EVariantBadIndexError : public Exception {
public:
    using Exception::Exception;
};

// A variant array whose bounds give no valid size (high bound below low bound minus one).
class EVariantArrayCreateError : public Exception {
public:
    using Exception::Exception;
};

// A string list asked for a position it does not have.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// A dataset, field, parameter or provider refused an operation.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Raised by the application server or the transport: the message is the server's.
class EServerError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A silent abort: leaves the operation, and the error handler shows nothing.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// Raises EAbort; the name the runtime gives the operation.
[[noreturn]] inline void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }
