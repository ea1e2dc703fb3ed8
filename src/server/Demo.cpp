/*
 * Fills a database with invented contract data drawn from a seeded generator: clients, service
 * types, proposals, contract items, services and rescissions. fillDemo drives it: it checks the
 * sizes, prepares the schema on one connection, replaces the rows of eight tables in one
 * transaction, then refreshes sort keys and, on PostgreSQL, statistics. DemoLoad makes the rows,
 * and its steps must run in the order fillDemo calls them, because later steps read the client
 * codes, proposal numbers and version counts kept by earlier ones. Rows travel through BulkInsert,
 * which groups them and sends referenced rows ahead of those that name them.
 */
#include "server/Demo.h"

#include "server/OleDate.h"
#include "server/ReadTable.h"
#include "server/Schema.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace server {

namespace {

// splitmix64: the same sequence on every platform and library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  // Moves the state by a fixed step and returns a mixed copy of it; the unsigned arithmetic wraps
  // by definition. An added or removed draw anywhere shifts every value after it, and so changes
  // the data a seed gives.
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // `n` must not be zero. The result lies in 0 to n - 1.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
  // The top 53 bits of a draw fit a double exactly, and scaled by 2^-53 they give a fraction from
  // 0 to just under 1. Rounding to cents comes last, so `hi` itself can come out.
  double money(double lo, double hi) { return std::round((lo + (hi - lo) * (next() >> 11) * 0x1.0p-53) * 100) / 100; }
  template <class T, std::size_t N>
  const T& pick(const T (&list)[N]) {
    return list[below(N)];
  }

 private:
  std::uint64_t s_;
};

// pick() takes its range from the array's length, so adding, removing or reordering entries in
// these lists changes the rows that a given seed makes.
const char* const firstNames[] = {"Ana", "Maria", "João", "José", "Francisco", "Antônio", "Carlos", "Paulo", "Pedro",
                                  "Lucas", "Luiz", "Marcos", "Luís", "Gabriel", "Rafael", "Daniel", "Marcelo",
                                  "Bruno", "Eduardo", "Felipe", "Juliana", "Fernanda", "Patrícia", "Aline", "Camila",
                                  "Sandra", "Adriana", "Márcia", "Letícia", "Beatriz", "Luciana", "Vanessa"};
const char* const surnames[] = {"Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira",
                                "Lima", "Gomes", "Costa", "Ribeiro", "Martins", "Carvalho", "Almeida", "Lopes",
                                "Soares", "Fernandes", "Vieira", "Barbosa", "Rocha", "Dias", "Nascimento", "Andrade",
                                "Moreira", "Nunes", "Marques", "Machado", "Mendes", "Freitas", "Cardoso", "Teixeira"};
const char* const trades[] = {"Supermercado", "Auto Peças", "Farmácia", "Padaria", "Distribuidora", "Materiais de Construção",
                              "Transportadora", "Confecções", "Móveis", "Calçados", "Papelaria", "Ótica", "Laticínios",
                              "Frigorífico", "Metalúrgica", "Agropecuária", "Drogaria", "Atacadão", "Madeireira",
                              "Eletrônica"};
const char* const corporate[] = {"Comércio de Alimentos", "Comércio e Representações", "Indústria e Comércio",
                                 "Transportes e Logística", "Serviços Empresariais", "Distribuidora de Bebidas",
                                 "Comércio de Peças", "Indústria Metalúrgica", "Comércio Varejista",
                                 "Agroindustrial", "Tecnologia"};
// Repetition is the weight here: "Ltda" fills three of the seven places, so it is picked three
// times as often as each other suffix.
const char* const suffixes[] = {"Ltda", "Ltda", "Ltda", "S.A.", "ME", "EPP", "EIRELI"};
const char* const cities[] = {"São Paulo/SP", "Campinas/SP", "Belo Horizonte/MG", "Curitiba/PR", "Porto Alegre/RS",
                              "Goiânia/GO", "Recife/PE", "Salvador/BA", "Florianópolis/SC", "Londrina/PR",
                              "Ribeirão Preto/SP", "Uberlândia/MG", "Joinville/SC", "Fortaleza/CE", "Vitória/ES"};
struct Product {
  const char* code;
  const char* name;
};
// The length of this list also decides when insertItems starts to number a client's product names:
// 16 entries, so from the 17th line on.
const Product products[] = {{"GCOM", "Gestão Comercial"},       {"FISC", "Escrita Fiscal"},
                            {"FOLHA", "Folha de Pagamento"},    {"CONT", "Contabilidade"},
                            {"ESTQ", "Controle de Estoque"},    {"PDV", "Frente de Caixa (PDV)"},
                            {"NFE", "Emissor de NF-e"},         {"PONTO", "Ponto Eletrônico"},
                            {"CRM", "Relacionamento com Clientes"}, {"FIN", "Financeiro"},
                            {"BI", "Painéis Gerenciais"},       {"WMS", "Gestão de Armazém"},
                            {"FROTA", "Gestão de Frota"},       {"ECOM", "Loja Virtual"},
                            {"PATR", "Controle Patrimonial"},   {"CTE", "Emissor de CT-e"}};
struct ServiceType {
  const char* code;
  const char* name;
};
// Codes must stay distinct, since they identify the rows of TIPOSERV. The count, 18, also enters
// the capacity test in checkSizes and the numbering in insertServices, which both read it from the
// array.
const ServiceType serviceTypes[] = {
    {"IMP", "Implantação de sistema"},      {"TRE", "Treinamento de usuários"},
    {"CON", "Consultoria tributária"},      {"MIG", "Migração de dados"},
    {"SUP", "Suporte técnico presencial"},  {"REM", "Suporte técnico remoto"},
    {"DES", "Desenvolvimento sob medida"},  {"REL", "Customização de relatórios"},
    {"INF", "Manutenção de infraestrutura"}, {"BKP", "Cópia de segurança gerenciada"},
    {"AUD", "Auditoria de processos"},      {"PAR", "Parametrização fiscal"},
    {"INT", "Integração com bancos"},       {"VIS", "Visita técnica"},
    {"HOS", "Hospedagem de servidor"},      {"1", "Atendimento emergencial"},
    {"20", "Plantão de fechamento"},        {"A1", "Assessoria contábil"}};
const char* const rescissionKinds[] = {"A pedido do cliente", "Inadimplência", "Encerramento das atividades",
                                       "Troca de fornecedor", "Fusão ou incorporação", "Insatisfação com o serviço",
                                       "Redução de custos", "Fim do prazo contratual"};
// Some texts hold a line break, quotes or a percent sign; they reach the database as bound values
// and need no escaping.
const char* const reasons[] = {
    "Cliente encerrou as atividades da filial.",
    "Migrou para um sistema próprio desenvolvido internamente.",
    "Inadimplência superior a 90 dias; notificado por carta registrada.",
    "Empresa incorporada por outro grupo, que já possui contrato.",
    "Solicitou cancelamento por redução de quadro de funcionários.",
    "Contrato não renovado ao fim da vigência.",
    "Insatisfeito com o tempo de atendimento do suporte.\nReunião com a diretoria em que o cliente confirmou a decisão.",
    "Troca de fornecedor por preço; proposta da concorrência 20% menor.",
    "Cliente pediu a rescisão \"sem multa\", conforme cláusula 12.",
    "Mudança de ramo de atividade; o módulo deixou de ser necessário."};

// Coded values: every code of the tables, then a few outside them
// (lower case, blank, an unknown letter) and a null.
const char* const typeCodes[] = {"L", "P", "M", "A", "l", " ", "X", nullptr};
// The codes of the table must come first, because code() treats the leading `inTable` entries as
// the usual ones: 2 here, 4 in typeCodes and 3 in billingCodes.
const char* const placeCodes[] = {"F", "M", "f", "", "Z", nullptr};
const char* const billingCodes[] = {"H", "F", "P", "h", " ", "Q", nullptr};

// The first N rows take the codes in order without a draw, so even a small load shows each of
// them. Later rows take a code of the table 97 times in 100 and one of the rest otherwise.
// `inTable` must lie between 1 and N - 1, or one of the two draws would have an empty range.
template <std::size_t N>
SqlValue code(Rng& rng, std::int64_t index, const char* const (&codes)[N], std::size_t inTable) {
  const char* c;
  if (index < static_cast<std::int64_t>(N))
    c = codes[index];
  else if (rng.chance(97))
    c = codes[rng.below(inTable)];
  else
    c = codes[inTable + rng.below(N - inTable)];
  // A null entry becomes an SQL null, distinct from the empty string that placeCodes also holds.
  return c ? SqlValue(std::string(c)) : SqlValue();
}

std::string digits(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng.below(10));
  return s;
}

// Zeros go in on the left up to `width`; a longer number is kept whole, not cut. With width 3, 7
// gives "007" and 1234 gives "1234".
std::string padded(std::int64_t n, int width) {
  std::string s = std::to_string(n);
  return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

std::string cut(std::string s, std::size_t max) {
  // Cut at a character boundary.
  if (s.size() <= max) return s;
  // `max` counts bytes of UTF-8, and s[n] is the first byte to be dropped. While that byte
  // continues a character, the cut moves left: "João" with max 3 would split the "ã", so n falls
  // to 2 and "Jo" remains.
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Rows go in as multi-row INSERTs of a fixed size, prepared once.
class BulkInsert {
 public:
  // Nothing is sent on destruction: whoever adds rows must call flush() after the last one, or an
  // incomplete batch is lost. The connection is held by reference and must outlive this object.
  BulkInsert(Connection& c, std::string table, std::vector<std::string> columns, std::size_t rowsPerStatement = 200)
      : c_(c), table_(std::move(table)), columns_(std::move(columns)), perStatement_(rowsPerStatement) {}
  // `row` needs one value per column, in column order, since the values are joined into one flat
  // list and matched to placeholders by position alone.
  void add(SqlParams row) {
    for (auto& v : row) pending_.push_back(std::move(v));
    if (++rows_ == perStatement_) flush();
  }
  // Rows that reference another batch's rows go in after them.
  void dependsOn(BulkInsert& other) { parent_ = &other; }
  // Sends what is pending, the parent's rows first. An empty batch returns before it looks at its
  // parent, which is enough for a chain of three: its own rows have already gone in, and each time
  // they did, the parent's went ahead of them.
  void flush() {
    if (!rows_) return;
    if (parent_) parent_->flush();
    // Two columns and two rows give "INSERT INTO T (A,B) VALUES (?,?),(?,?)". Full batches of a
    // table share one text; only the last, shorter one differs. The widest table here has 11
    // columns, so 200 rows bind 2200 values, which matters if the batch size is raised, as engines
    // limit the parameters of a statement.
    std::string sql = "INSERT INTO " + table_ + " (";
    std::string one = "(";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      sql += (i ? "," : "") + columns_[i];
      one += i ? ",?" : "?";
    }
    one += ")";
    sql += ") VALUES ";
    for (std::size_t r = 0; r < rows_; ++r) sql += (r ? "," : "") + one;
    c_.execute(sql, pending_);
    pending_.clear();
    rows_ = 0;
  }

 private:
  Connection& c_;
  std::string table_;
  std::vector<std::string> columns_;
  std::size_t perStatement_;
  std::size_t rows_ = 0;
  SqlParams pending_;
  BulkInsert* parent_ = nullptr;
};

constexpr double kFirstRescission = 43101;  // 2018-01-01
constexpr double kLastRescission = 45657;   // 2024-12-31

}  // namespace

// Expects exactly nine decimal digits. Each pass weighs the digits so far from len + 1 down to 2
// and appends one check digit, which the second pass then includes. For "123456789" the sum is
// 210, and 2100 % 11 is 10, which the final % 10 turns into 0; the second sum is 255 and gives 9,
// hence "12345678909".
std::string cpfWithCheckDigits(const std::string& nine) {
  std::string s = nine;
  for (int len = 9; len <= 10; ++len) {
    int sum = 0;
    for (int i = 0; i < len; ++i) sum += (s[i] - '0') * (len + 1 - i);
    const int d = (sum * 10) % 11 % 10;
    s += static_cast<char>('0' + d);
  }
  return s;
}

// Expects exactly twelve decimal digits; the second round also weighs the digit appended by the
// first. For "112223330001" the sum is 102, remainder 3, digit 8; then 120, remainder 10, digit 1.
// Remainders 0 and 1 give 0, since 11 - r would not be a single digit.
std::string cnpjWithCheckDigits(const std::string& twelve) {
  static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  std::string s = twelve;
  for (int round = 0; round < 2; ++round) {
    const int* w = round ? w2 : w1;
    const int len = 12 + round;
    int sum = 0;
    for (int i = 0; i < len; ++i) sum += (s[i] - '0') * w[i];
    const int r = sum % 11;
    s += static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
  }
  return s;
}

namespace {

// One load of the demo's rows over one connection, table by table, parents
// first. The rows come from one random sequence, drawn in this order, so that
// a seed always gives the same data.
class DemoLoad {
 public:
  // checkSizes must have passed before this runs, because the proposals per client come from a
  // division by the client count. With 100 clients, 1000 items and 1000 services each client gets
  // 20 / 4 = 5 proposals. The options are kept by reference and must outlive the load.
  DemoLoad(Connection& c, const DemoOptions& o)
      : c_(c),
        o_(o),
        rng_(o.seed),
        clients_(o.clients),
        proposalsPerClient_(std::min<std::int64_t>(
            std::max<std::int64_t>(1, (o.items + o.services) / o.clients / 4), 999)) {}

  // Throws when the sizes asked for cannot be made.
  static void checkSizes(const DemoOptions& o) {
    if (o.clients < 1 || o.items < 0 || o.services < 0)
      throw std::invalid_argument("Tamanhos inválidos para a demonstração.");
    // The same formula as in the constructor; the two must change together. A proposal can hold
    // 999 numbers for each service type, the most that three digits allow, and services per client
    // are rounded up before the comparison because the first clients receive the remainder.
    const std::int64_t perClient = std::max<std::int64_t>(1, (o.items + o.services) / o.clients / 4);
    const std::int64_t maxServicesPerClient =
        std::min<std::int64_t>(perClient, 999) * static_cast<std::int64_t>(std::size(serviceTypes)) * 999;
    if ((o.services + o.clients - 1) / o.clients > maxServicesPerClient)
      throw std::invalid_argument("Serviços demais por cliente; aumente --clients.");
  }

  // Empties the tables completely, whoever wrote the rows. Rescissions go before contracts,
  // contracts before proposals and lines, and clients last, so that no row is left naming a
  // deleted one.
  void clearTables() {
    for (const char* t : {"RESCSERV", "RESCLINPROD", "CONTSERV", "CONTLINPROD", "PROPOSTAFAS", "LINPRODCLIE",
                          "TIPOSERV", "CLIENTE"})
      c_.execute(std::string("DELETE FROM ") + t, {});
  }

  void insertClients();
  void insertServiceTypes();
  void insertProposals();
  void insertItems();
  void insertServices();

  const DemoSummary& summary() const { return sum_; }

 private:
  // The proposal of a client's k-th contract item.
  std::int64_t proposalOf(std::int64_t client, std::int64_t k) const {
    // Keeps the rule that q % clients_ is the client. With 100 clients and 5 proposals each,
    // client 7 and k = 12 give 7 + 100 * 2 = 207.
    return client + clients_ * (k % proposalsPerClient_);
  }
  // Appends a rescission's date, kind and reason to `row`.
  void addRescission(std::int64_t index, SqlParams& row);

  Connection& c_;
  const DemoOptions& o_;
  Rng rng_;
  const std::int64_t clients_;
  const std::int64_t proposalsPerClient_;
  std::vector<std::string> clientCode_;
  // Proposal q belongs to client q % clients and has 1 to 3 versions.
  std::vector<std::string> proposalNumber_;
  // Indexed by q like proposalNumber_. Items and services draw their version from 1 to this count,
  // so they name only versions that were inserted.
  std::vector<unsigned char> versions_;
  DemoSummary sum_;
};

void DemoLoad::insertClients() {
  clientCode_.resize(clients_);
  BulkInsert ins(c_, "CLIENTE", {"CDCLIENTE", "NRINSJURCLIE", "NMFANTCLIE", "IDTPIJURCLIE", "NMRAZSOCCLIE"});
  for (std::int64_t i = 0; i < clients_; ++i) {
    clientCode_[i] = padded(i + 1, 6);
    const bool legal = i % 3 != 1;  // about two in three are companies
    std::string number, trade, corp;
    const std::string s1 = rng_.pick(surnames), s2 = rng_.pick(surnames);
    if (legal) {
      // Eight random digits and a fixed "0001" make the twelve that the check digits are computed
      // from.
      number = cnpjWithCheckDigits(digits(rng_, 8) + "0001");
      trade = std::string(rng_.pick(trades)) + " " + s1;
      corp = s1 + (rng_.chance(40) ? " & " + s2 : "") + " " + rng_.pick(corporate) + " " + rng_.pick(suffixes);
    } else {
      number = cpfWithCheckDigits(digits(rng_, 9));
      const std::string first = rng_.pick(firstNames);
      corp = first + " " + rng_.pick(surnames) + " " + s1;
      trade = first + " " + s1;
    }
    // The limit of 50 is in bytes, so a name with accents keeps fewer characters.
    ins.add({clientCode_[i], number, cut(trade, 50), std::string(legal ? "J" : "F"), cut(corp, 50)});
  }
  ins.flush();
  sum_.clients = clients_;
}

// Takes no random draws. The rows fit in one batch, so it is the flush that sends them.
void DemoLoad::insertServiceTypes() {
  BulkInsert ins(c_, "TIPOSERV", {"CDTIPOSERV", "NMTIPOSERV"});
  for (const auto& t : serviceTypes) ins.add({std::string(t.code), std::string(t.name)});
  ins.flush();
  sum_.serviceTypes = static_cast<std::int64_t>(std::size(serviceTypes));
}

void DemoLoad::insertProposals() {
  const std::int64_t proposals = clients_ * proposalsPerClient_;
  proposalNumber_.resize(proposals);
  versions_.resize(proposals);
  BulkInsert ins(c_, "PROPOSTAFAS", {"NRPROPOSFAS", "NRVERPROPFAS", "CDCLIENTE", "DSREFEPROPOSFAS", "DTPROPOSFAS"});
  for (std::int64_t q = 0; q < proposals; ++q) {
    const int year = 2014 + static_cast<int>(rng_.below(10));
    // Unique through q alone: the year always takes four characters, and what follows is q + 1,
    // padded to seven digits.
    proposalNumber_[q] = std::to_string(year) + padded(q + 1, 7);
    versions_[q] = static_cast<unsigned char>(1 + rng_.below(3));
    const Product& p = rng_.pick(products);
    const std::string city = rng_.pick(cities);
    for (int v = 1; v <= versions_[q]; ++v) {
      // Days from 41701 to 43900, that is 2014-03-03 to 2020-03-10. Each version draws its own
      // date, independent of the year in the proposal's number.
      const double date = kFirstRescission - 1400 + static_cast<double>(rng_.below(2200));
      ins.add({proposalNumber_[q], padded(v, 2), clientCode_[q % clients_],
               std::string("Proposta de ") + p.name + " - " + city + (v > 1 ? " (revisão " + std::to_string(v - 1) + ")" : ""),
               oleToIsoDate(date)});
    }
  }
  ins.flush();
  sum_.proposals = proposals;
}

// Both rescission tables end with these three columns in this order, so callers put the key into
// `row` first and call this once.
void DemoLoad::addRescission(std::int64_t index, SqlParams& row) {
  // The + 1 makes the last day reachable: the range holds 2557 days.
  const double date = kFirstRescission + static_cast<double>(rng_.below(kLastRescission - kFirstRescission + 1));
  row.emplace_back(oleToIsoDate(date));
  row.emplace_back(std::string(rng_.pick(rescissionKinds)));
  // The first rows cover a reason and its absence; after that about 60% have one.
  if (index % 5 == 3 || (index >= 5 && !rng_.chance(60)))
    row.emplace_back();  // null
  else
    row.emplace_back(std::string(rng_.pick(reasons)));
}

// Deals the items out to the clients in turn: item i goes to client i % clients_ as line i /
// clients_ + 1, which makes the pair of client and line unique.
void DemoLoad::insertItems() {
  BulkInsert lines(c_, "LINPRODCLIE", {"CDCLIENTE", "CDLINPCLIE", "IDLINHAPROD", "CDLINPCLIEINFOR", "NMLINPCLIE",
                                       "IDTIPLINPC", "IDMPROCLINPC", "IDLPROCLINPC"});
  BulkInsert items(c_, "CONTLINPROD", {"CDCLIENTE", "CDLINPCLIE", "NRPROPOSFAS", "NRVERPROPFAS", "NRUSUALINPC",
                                       "QTMINIMAFATLINP", "VRLICENCUSOLINP", "VRMENSALIDALINP"});
  BulkInsert resc(c_, "RESCLINPROD", {"CDCLIENTE", "CDLINPCLIE", "DTRESCLINP", "DSTIPORESC", "DSCONTLINPRESC"});
  // Each item is added after its line, and each rescission after its item. With these links a
  // child batch that fills up first cannot overtake the rows it refers to.
  items.dependsOn(lines);
  resc.dependsOn(items);
  const auto nproducts = static_cast<std::int64_t>(std::size(products));
  for (std::int64_t i = 0; i < o_.items; ++i) {
    const std::int64_t client = i % clients_;
    const std::string line = std::to_string(i / clients_ + 1);
    const Product& p = products[(i / clients_ + client) % nproducts];
    const std::string& cli = clientCode_[client];
    // Past the last product a client's lines take numbered names.
    std::string name = p.name;
    if (i / clients_ >= nproducts) {
      name += ' ';
      name += std::to_string(i / clients_ / nproducts + 1);
    }
    // The offset of 3 keeps the two place columns apart in the first rows: row 0 has "F" and an
    // empty string, row 1 "M" and "Z", row 2 "f" and null. A braced list is evaluated left to
    // right, so moving a field that draws changes the data.
    lines.add({cli, line, cli + "/" + line, std::string(p.code) + "-" + padded(1 + rng_.below(99), 2), std::move(name),
               code(rng_, i, typeCodes, 4), code(rng_, i, placeCodes, 2), code(rng_, i + 3, placeCodes, 2)});
    const std::int64_t q = proposalOf(client, static_cast<std::int64_t>(rng_.below(proposalsPerClient_)));
    items.add({cli, line, proposalNumber_[q], padded(1 + rng_.below(versions_[q]), 2),
               static_cast<double>(1 + rng_.below(200)), static_cast<double>(1 + rng_.below(50)),
               rng_.money(500, 50000), rng_.money(50, 5000)});
    ++sum_.items;
    // The first eight items always have a rescission, so a tiny load shows some; about a quarter
    // of the others stay without one.
    if (i < 8 || rng_.chance(75)) {
      SqlParams row{cli, line};
      addRescission(i, row);
      resc.add(std::move(row));
      ++sum_.itemRescissions;
    }
  }
  lines.flush();
  items.flush();
  resc.flush();
}

void DemoLoad::insertServices() {
  BulkInsert items(c_, "CONTSERV", {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT", "DSLOCALCONT",
                                    "IDTIPOCOBRCONT", "VRPEACHECONT", "QTSERVCONT", "VRHORACLIE", "VRDEHORACONT",
                                    "VREXCEDCONT"});
  BulkInsert resc(c_, "RESCSERV", {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT", "DTRESCSERV",
                                   "DSTIPORESC", "DSCONTSERVRESC"});
  resc.dependsOn(items);
  const auto ntypes = static_cast<std::int64_t>(std::size(serviceTypes));
  for (std::int64_t j = 0; j < o_.services; ++j) {
    const std::int64_t client = j % clients_;
    const std::int64_t k = j / clients_;
    const std::int64_t q = proposalOf(client, k);
    const std::string type = serviceTypes[(k / proposalsPerClient_ + client) % ntypes].code;
    // Counts k through proposals, then types, then numbers, so that no key repeats. With 5
    // proposals per client, k = 7 and k = 97 both give client 0's third proposal and type "TRE",
    // but numbers "001" and "002".
    const std::string number = padded(k / (proposalsPerClient_ * ntypes) + 1, 3);
    const std::string version = padded(1 + rng_.below(versions_[q]), 2);
    const double hour = rng_.money(80, 350);
    // One of 31 steps of 0.05, from 0.5 to 2; the rounding removes the binary residue of the
    // multiplication. The hourly value times this factor is stored as well, rounded to cents.
    const double factor = std::round((0.5 + rng_.below(31) * 0.05) * 100) / 100;
    const std::string place = std::string(rng_.chance(50) ? "Matriz" : "Filial") + " - " + rng_.pick(cities);
    items.add({proposalNumber_[q], version, type, number, place, code(rng_, j, billingCodes, 3), factor,
               static_cast<double>(1 + rng_.below(400)), hour, std::round(hour * factor * 100) / 100,
               rng_.money(50, 500)});
    ++sum_.services;
    if (j < 8 || rng_.chance(75)) {
      SqlParams row{proposalNumber_[q], version, type, number};
      addRescission(j, row);
      resc.add(std::move(row));
      ++sum_.serviceRescissions;
    }
  }
  items.flush();
  resc.flush();
}

// PostgreSQL plans the reads from its statistics; fresh ones keep it from
// planning a million rows as if the tables were empty. Only this schema's
// tables: an ANALYZE of the whole database would wait on the locks of
// every other schema's writers (another demo's load holds its tables).
void analyzeTables(Connection& c) {
  std::string tables;
  for (const std::string& t : kClusteredTables) tables += (tables.empty() ? "" : ", ") + t;
  // Each of these names brings its own leading comma, which relies on the first loop having added
  // at least one table.
  for (ReadKind l : {ReadKind::LinhaProduto, ReadKind::Servico}) tables += std::string(", ") + readTableName(l);
  c.script("ANALYZE " + tables);
}

}  // namespace

DemoSummary fillDemo(Database& db, const DemoOptions& o) {
  // Comes before any database work, so impossible sizes leave the database untouched.
  DemoLoad::checkSizes(o);
  auto lease = db.acquire();
  Connection& c = *lease;
  ensureSchema(c, db.dialect());
  DemoLoad load(c, o);
  c.begin();
  try {
    // A bulk load is not a call: building the read table of millions of
    // rows may take longer than a call is given.
    if (db.dialect() == Dialect::PostgreSQL) c.script("SET LOCAL statement_timeout = 0");
    // Rows go in by the million: the read table is built once at the end
    // instead of row by row through its triggers.
    suspendReadTable(c, db.dialect());
    // Deleting inside the transaction means that a load that fails later brings the former rows
    // back.
    load.clearTables();
    load.insertClients();
    load.insertServiceTypes();
    load.insertProposals();
    load.insertItems();
    load.insertServices();
    // Runs before the commit, so a failure while rebuilding the read table undoes the load as
    // well.
    resumeReadTable(c, db.dialect());
    c.commit();
  } catch (...) {
    // rollback() is noexcept, so the exception passed on is the one that stopped the load.
    c.rollback();
    throw;
  }
  // The rows are committed by now: an exception from here on reaches the caller, but the new data
  // stays.
  refreshSortKeys(c, db.dialect());
  if (db.dialect() == Dialect::PostgreSQL) analyzeTables(c);
  return load.summary();
}

}  // namespace server
