#pragma once
// The animal record kinds of the livestock, poultry and dairy workspaces: herds (flocks for poultry),
// single animals, daily records and health records. Every function takes the species group, the text
// "livestock", "poultry" or "dairy", and builds the description of that group afresh on each call.
//
//   const AgriList flocks = herdsList("poultry", "Flocks");      // asks species_group=poultry
//   const AgriForm today = dailyRecordForm("dairy");               // opens on "Milk collected"

#include <string>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

// The herds of the group, labelled "Top kraal (24)"; a new one is made with the group's herd form.
AgriRecordSource herdsSource(const std::string& group);
AgriForm herdForm(const std::string& group);
AgriList herdsList(const std::string& group, std::string title);
// Tagged animals, one by one; behind the farm settings step "individual_animals".
AgriList animalsList(const std::string& group);
AgriForm animalForm(const std::string& group);
// Produce, feed, deaths, births or purchases, and sales of a herd on a day.
AgriList dailyRecordsList(const std::string& group);
AgriForm dailyRecordForm(const std::string& group);
// Vaccines, treatments and breeding, with the day the next one is due.
AgriList healthList(const std::string& group);
AgriForm healthForm(const std::string& group);
