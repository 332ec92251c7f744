/*
 * Gives each row of the model table a class of its own, so that a model can be picked by type
 * while its data stays in the table. PrnSvModel keeps the row number, PrnSvModelClass adds the
 * static members that depend on it, and the final classes supply only that number and their own
 * name. A port travels from initWithComm through the inherited constructor to PrnSvModel. The ids
 * can be read before an object exists, so PrnSupported compares them first and builds only the
 * model that matches.
 */
#pragma once
// The 27 printer model classes. Each is a SelvoranPrinterBase set up from
// its row of the model table (PrnModelTable.h): GetPRINTER_LISTID() answers
// the row's ids, initWithComm(port) makes the initialised printer object.
//
// Initialisation: a fresh library lock and the port attached; the feature
// record (asked from the printer by the two models that may, a default
// record for the others, none for the two WT80 models); for the two
// feature-reading models the 300-dpi flag selects the second geometry; then
// name, width, resolution, page-width flag, compression 1 and code pages.
#include <memory>
#include <vector>

#include "Selvoran/Printers/PrnModelTable.h"
#include "Selvoran/Printers/SelvoranPrinterBase.h"

// Holds what needs no template parameter: the models share this one constructor and differ at run
// time only in index_.
class PrnSvModel : public SelvoranPrinterBase {
public:
    // Looks the row up again on each call; the object holds the number, not a copy of the row.
    const PrnModelRow& ModelRow() const { return PrnModelTable()[index_]; }

protected:
    PrnSvModel(std::size_t index, std::shared_ptr<CommPort> port);

private:
    // Base classes are built before this member, so ModelRow() must not be reached while the
    // SelvoranPrinterBase part is still being constructed.
    std::size_t index_;
};

// Self is the final class itself. Passing it down lets the static factory build the concrete type:
// PrnSvR3iOS::initWithComm makes a PrnSvR3iOS from row 2 without a factory being written in that
// class.
template <std::size_t Index, class Self>
class PrnSvModelClass : public PrnSvModel {
public:
    static constexpr std::size_t kIndex = Index;
    // Static and returned by value, so the caller gets its own list and needs neither a port nor a
    // printer.
    static std::vector<int> GetPRINTER_LISTID() { return PrnModelTable()[Index].idList(); }
    static std::shared_ptr<Self> initWithComm(std::shared_ptr<CommPort> port) {
        return std::make_shared<Self>(std::move(port));
    }
    // Must stay public: std::make_shared builds Self from outside the class, and a constructor
    // inherited by a using declaration keeps the access it has here.
    explicit PrnSvModelClass(std::shared_ptr<CommPort> port) : PrnSvModel(Index, std::move(port)) {}
};

// The number is the sole link between a class and its row, so reordering the table means
// renumbering the classes.
class PrnSvOrbaiOS final : public PrnSvModelClass<0, PrnSvOrbaiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvNx3iOS final : public PrnSvModelClass<1, PrnSvNx3iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvR3iOS final : public PrnSvModelClass<2, PrnSvR3iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRtm418E2iOS final : public PrnSvModelClass<3, PrnSvRtm418E2iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRtm418E3iOS final : public PrnSvModelClass<4, PrnSvRtm418E3iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvP1P3iOS final : public PrnSvModelClass<5, PrnSvP1P3iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvWRT80iOS final : public PrnSvModelClass<6, PrnSvWRT80iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRTM502iOS final : public PrnSvModelClass<7, PrnSvRTM502iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvLx3360HiOS final : public PrnSvModelClass<8, PrnSvLx3360HiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvLx3380HiOS final : public PrnSvModelClass<9, PrnSvLx3380HiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvEunoiOS final : public PrnSvModelClass<10, PrnSvEunoiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRTM250HiOS final : public PrnSvModelClass<11, PrnSvRTM250HiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRTM280HiOS final : public PrnSvModelClass<12, PrnSvRTM280HiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvWT80iOS final : public PrnSvModelClass<13, PrnSvWT80iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvWRT80IIIiOS final : public PrnSvModelClass<14, PrnSvWRT80IIIiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvPocketiOS final : public PrnSvModelClass<15, PrnSvPocketiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRtm418H2iOS final : public PrnSvModelClass<16, PrnSvRtm418H2iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvRtm418H3iOS final : public PrnSvModelClass<17, PrnSvRtm418H3iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvQL60iOS final : public PrnSvModelClass<18, PrnSvQL60iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvQL80iOS final : public PrnSvModelClass<19, PrnSvQL80iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvLX02HiOS final : public PrnSvModelClass<20, PrnSvLX02HiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvMax2iOS final : public PrnSvModelClass<21, PrnSvMax2iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvMax4iOS final : public PrnSvModelClass<22, PrnSvMax4iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvR80iOS final : public PrnSvModelClass<23, PrnSvR80iOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvKTM60IIIiOS final : public PrnSvModelClass<24, PrnSvKTM60IIIiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
class PrnSvKTM112IIIiOS final : public PrnSvModelClass<25, PrnSvKTM112IIIiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
// A further model takes the next number, 27, and also needs its row in the table and its entry in
// models() of PrnSupported.cpp.
class PrnSvWT80300dpiiOS final : public PrnSvModelClass<26, PrnSvWT80300dpiiOS> {
public:
    using PrnSvModelClass::PrnSvModelClass;
};
