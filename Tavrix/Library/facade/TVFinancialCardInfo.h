#pragma once
// Cardholder and account fields of a payment card's tracks.
#include <string>

struct TVFinancialCardInfo {
    std::string cardholderName;
    std::string cardholderFirstName;
    std::string cardholderLastName;
    std::string accountNumber;
    std::string serviceCode;
    std::string discretionaryData;
    int expirationMonth = 0;
    int expirationYear = 0;
};
