// Reading the liquidity-need file.
#include "terminal/fixincome/NeedFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace terminal::fixincome {

namespace {

using nlohmann::json;

// A need file is a few hundred bytes.
constexpr std::uintmax_t kMaxNeedFileBytes = 1u << 20;

struct SRefusal {
    std::string text;
};

double Number(const json& object, const std::string& key, const std::string& field, double fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_number())
        throw SRefusal{"field \"" + field + "\": a number is expected"};
    return it->get<double>();
}

} // namespace

SNeedFileResult ReadNeedText(const std::string& jsonText)
{
    SNeedFileResult result;
    try {
        const json j = json::parse(jsonText);
        if (!j.is_object())
            throw SRefusal{"the file must hold a JSON object"};
        for (const auto& [key, value] : j.items()) {
            if (key != "needs" && key != "maxRedeem" && key != "total")
                throw SRefusal{"field \"" + key + "\": unknown field"};
        }
        ::fixincome::SLadderRequest& request = result.need.request;
        request.maxRedeem = Number(j, "maxRedeem", "maxRedeem", 0);
        result.need.hasTotal = j.contains("total");
        request.total = Number(j, "total", "total", 0);
        const auto needs = j.find("needs");
        if (needs == j.end() || !needs->is_array())
            throw SRefusal{"field \"needs\": a list of needs is expected"};
        for (std::size_t i = 0; i < needs->size(); ++i) {
            const json& n = (*needs)[i];
            const std::string field = "needs[" + std::to_string(i) + "]";
            if (!n.is_object())
                throw SRefusal{"field \"" + field + "\": an object is expected"};
            for (const auto& [key, value] : n.items()) {
                if (key != "amount" && key != "days" && key != "probability")
                    throw SRefusal{"field \"" + field + "." + key + "\": unknown field"};
            }
            if (!n.contains("amount") || !n.contains("days"))
                throw SRefusal{"field \"" + field + "\": \"amount\" and \"days\" are required"};
            const auto days = n.find("days");
            if (!days->is_number_integer())
                throw SRefusal{"field \"" + field + ".days\": a whole number of days is expected"};
            const long long d = days->get<long long>();
            if (d < 1 || d > 100000)
                throw SRefusal{"field \"" + field + ".days\": 1 to 100000 days"};
            ::fixincome::SLiquidityNeed need;
            need.amount = Number(n, "amount", field + ".amount", 0);
            need.days = static_cast<int32_t>(d);
            need.probability = Number(n, "probability", field + ".probability", 100) / 100.0;
            request.needs.push_back(need);
        }
        result.ok = true;
    } catch (const SRefusal& refusal) {
        result.message = refusal.text;
    } catch (const json::exception& e) {
        result.message = std::string("not valid JSON: ") + e.what();
    }
    return result;
}

SNeedFileResult ReadNeedFile(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        SNeedFileResult result;
        result.message = "cannot read the need file " + path;
        return result;
    }
    if (std::filesystem::file_size(path, ec) > kMaxNeedFileBytes) {
        SNeedFileResult result;
        result.message = "the need file " + path + " is too large";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        SNeedFileResult result;
        result.message = "cannot read the need file " + path;
        return result;
    }
    return ReadNeedText(text.str());
}

} // namespace terminal::fixincome
