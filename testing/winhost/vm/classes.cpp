// The classes this JVM has: the few of the Java platform that the library
// reaches (System's properties, Throwable, the reflection it asks about, the
// class loaders, direct buffers) and the server's classes, written from the
// description of the Java side that the library serves: packages, fields with
// their types, constructors with their descriptors, the natives. A data class's
// constructor stores its arguments in its fields, in order, and does nothing
// else, as the server's plain data classes do.
//
// This table is the host's own: it does not come from the library, so that
// where the two disagree, the library's load says so.
#include <algorithm>
#include <cstdio>

#include "vm/vm.h"

namespace winhost {
namespace {

// Copies the payload of v unchanged and keeps the type of the field, so assigning an argument does
// not replace the field's declared type with the argument's own tag.
Value stored(const Value& field, const Value& v) {
    Value s = v;
    s.type = field.type;
    return s;
}

// A constructor that stores its arguments in `names` (fields of the class or
// its superclasses), in order.
Body assigning(std::vector<std::string> names) {
    // names is captured by value, because the body outlives the vector it was made from.
    return [names](Thread&, Object* self, const std::vector<Value>& args) {
        // The shorter of the two lists ends the loop. With fewer arguments than names the
        // remaining fields keep the value they had: EdiStatistics has eight fields and a ()V
        // constructor, so nothing is stored there.
        for (size_t i = 0; i < names.size() && i < args.size(); ++i) {
            Value& field = (*self)[names[i]];
            field = stored(field, args[i]);
        }
        return Value();
    };
}

// Lower case without leading zeros, so 255 gives ff. A 32-bit value needs at most 8 digits, which
// leaves room to spare in text.
std::u16string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(v));
    return utf16(text);
}

}  // namespace

void Vm::buildClasses() {
    // The platform classes come first because the server's build on them: NativeException extends
    // java/lang/Exception, and the server's loader is an instance of java/net/URLClassLoader.
    buildJdkClasses();
    buildServerClasses();
}

void Vm::buildJdkClasses() {
    // Object and Class first: every class gets its mirror from Class.
    Class& object = declare("java/lang/Object", "");
    Class& klass = declare("java/lang/Class", "java/lang/Object", kPublic | kFinal);
    // Object is finished after Class has been declared, since the mirror of Object is itself an
    // instance of Class.
    finish(object);
    finish(klass);

    Class& stringClass = declare("java/lang/String", "java/lang/Object", kPublic | kFinal);
    finish(stringClass);

    // Primitive types: Class.isPrimitive, the types of primitive fields.
    for (const auto& [name, letter] : std::vector<std::pair<const char*, char>>{{"boolean", 'Z'},
                                                                                {"byte", 'B'},
                                                                                {"char", 'C'},
                                                                                {"short", 'S'},
                                                                                {"int", 'I'},
                                                                                {"long", 'J'},
                                                                                {"float", 'F'},
                                                                                {"double", 'D'},
                                                                                {"void", 'V'}}) {
        // Primitives are put into classes_ by hand, under their plain Java name and without a
        // superclass. forName below has to keep them out of its results for that reason.
        auto c = std::make_unique<Class>();
        c->name = name;
        c->primitive = letter;
        c->access = kPublic | kFinal | kAbstract;
        // The reference is taken before the move, which empties c. The Class itself stays where it
        // is on the heap, so made remains valid.
        Class& made = *c;
        classes_[name] = std::move(c);
        finish(made);
    }

    addMethod(object, "<init>", "()V", kPublic,
              [](Thread&, Object*, const std::vector<Value>&) { return Value(); });
    addMethod(object, "toString", "()Ljava/lang/String;", kPublic,
              [this](Thread&, Object* self, const auto&) {
                  // Gives text such as java.lang.Object@1f: the dotted class name, then the same
                  // hash that hashCode returns.
                  return Value::ref(string(utf16(self->cls->javaName()) + u"@" + hex(self->hash)));
              });
    addMethod(object, "hashCode", "()I", kPublic | kNative, [](Thread&, Object* self, const auto&) {
        return Value::i32(static_cast<int32_t>(self->hash));
    });
    // Identity for every class that has no equals of its own; String replaces it below with a
    // comparison of the text.
    addMethod(object, "equals", "(Ljava/lang/Object;)Z", kPublic,
              [](Thread&, Object* self, const auto& a) { return Value::z(self == a[0].l); });
    addMethod(object, "getClass", "()Ljava/lang/Class;", kPublic | kFinal | kNative,
              [](Thread&, Object* self, const auto&) { return Value::ref(self->cls->mirror); });

    addMethod(stringClass, "equals", "(Ljava/lang/Object;)Z", kPublic,
              [this](Thread&, Object* self, const auto& a) {
                  // The null test must come first, as the rest reads through a[0].l. Comparing the
                  // class for equality is enough because String is final.
                  return Value::z(a[0].l && a[0].l->cls == self->cls && a[0].l->text == self->text);
              });
    addMethod(stringClass, "length", "()I", kPublic, [](Thread&, Object* self, const auto&) {
        // Counts UTF-16 code units as Java does, so a character outside the Basic Multilingual
        // Plane counts as two.
        return Value::i32(static_cast<int32_t>(self->text.size()));
    });
    addMethod(stringClass, "toString", "()Ljava/lang/String;", kPublic,
              [](Thread&, Object* self, const auto&) { return Value::ref(self); });

    // Throwable and the errors and exceptions this JVM throws itself.
    Class& throwableClass = declare("java/lang/Throwable", "java/lang/Object");
    // Named apart from the detailMessage of NativeException, which has its own.
    addField(throwableClass, "message", "Ljava/lang/String;", kPrivate);
    finish(throwableClass);
    // Serves both constructors, of Throwable and of the classes in the table below: without an
    // argument the message becomes null, otherwise it is the string passed, which may be null too.
    const auto setMessage = [](Thread&, Object* self, const std::vector<Value>& a) {
        (*self)["message"] = Value::ref(a.empty() ? nullptr : a[0].l);
        return Value();
    };
    addMethod(throwableClass, "<init>", "()V", kPublic, setMessage);
    addMethod(throwableClass, "<init>", "(Ljava/lang/String;)V", kPublic, setMessage);
    addMethod(throwableClass, "getMessage", "()Ljava/lang/String;", kPublic,
              [](Thread&, Object* self, const auto&) { return (*self)["message"]; });
    addMethod(throwableClass, "toString", "()Ljava/lang/String;", kPublic,
              [this](Thread&, Object* self, const auto&) {
                  const Value& message = (*self)["message"];
                  std::u16string text = utf16(self->cls->javaName());
                  // A null message gives the class name alone. Otherwise the result reads like
                  // java.lang.NoSuchMethodError: getProperty, the form the tests compare.
                  if (message.l) text += u": " + message.l->text;
                  return Value::ref(string(text));
              });
    addMethod(throwableClass, "addSuppressed", "(Ljava/lang/Throwable;)V", kPublic | kFinal,
              [this](Thread& t, Object* self, const std::vector<Value>& a) {
                  // Null is tested before self, with a different exception for each. raise does
                  // not leave this function, so the else branches keep the refused object out of
                  // the list.
                  if (!a[0].l)
                      raise(t, "java/lang/NullPointerException", "Cannot suppress a null exception.");
                  else if (a[0].l == self)
                      raise(t, "java/lang/IllegalArgumentException", "Self-suppression not permitted");
                  else
                      self->suppressed.push_back(a[0].l);
                  return Value();
              });
    addMethod(throwableClass, "getSuppressed", "()[Ljava/lang/Throwable;", kPublic | kFinal,
              [this, &throwableClass](Thread&, Object* self, const auto&) {
                  // The list is kept in the host's Object and not in a Java field. The captured
                  // reference names the Class itself, so it outlives the local variable it was
                  // captured from.
                  return Value::ref(array(&throwableClass, self->suppressed));
              });
    // A superclass stands above the rows that name it: LinkageError, then
    // IncompatibleClassChangeError, then NoSuchMethodError. A new row has to keep to this, since
    // declare is called in the order of the table.
    const std::pair<const char*, const char*> kThrowables[] = {
        {"java/lang/Exception", "java/lang/Throwable"},
        {"java/lang/Error", "java/lang/Throwable"},
        {"java/lang/RuntimeException", "java/lang/Exception"},
        {"java/lang/ReflectiveOperationException", "java/lang/Exception"},
        {"java/lang/ClassNotFoundException", "java/lang/ReflectiveOperationException"},
        {"java/lang/InstantiationException", "java/lang/ReflectiveOperationException"},
        {"java/lang/LinkageError", "java/lang/Error"},
        {"java/lang/NoClassDefFoundError", "java/lang/LinkageError"},
        {"java/lang/UnsatisfiedLinkError", "java/lang/LinkageError"},
        {"java/lang/ClassFormatError", "java/lang/LinkageError"},
        {"java/lang/IncompatibleClassChangeError", "java/lang/LinkageError"},
        {"java/lang/NoSuchMethodError", "java/lang/IncompatibleClassChangeError"},
        {"java/lang/NoSuchFieldError", "java/lang/IncompatibleClassChangeError"},
        {"java/lang/AbstractMethodError", "java/lang/IncompatibleClassChangeError"},
        {"java/lang/VirtualMachineError", "java/lang/Error"},
        {"java/lang/OutOfMemoryError", "java/lang/VirtualMachineError"},
        {"java/lang/InternalError", "java/lang/VirtualMachineError"},
        {"java/lang/IllegalArgumentException", "java/lang/RuntimeException"},
        {"java/lang/IllegalMonitorStateException", "java/lang/RuntimeException"},
        {"java/lang/NullPointerException", "java/lang/RuntimeException"},
        {"java/lang/SecurityException", "java/lang/RuntimeException"},
        {"java/lang/ClassCastException", "java/lang/RuntimeException"},
        {"java/lang/ArrayStoreException", "java/lang/RuntimeException"},
        {"java/lang/NegativeArraySizeException", "java/lang/RuntimeException"},
        {"java/lang/IndexOutOfBoundsException", "java/lang/RuntimeException"},
        {"java/lang/ArrayIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
        {"java/lang/StringIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
    };
    for (const auto& [name, super] : kThrowables) {
        Class& c = declare(name, super);
        finish(c);
        // Java constructors are not inherited, so each class gets both of its own. They write the
        // message field that it inherits from Throwable.
        addMethod(c, "<init>", "()V", kPublic, setMessage);
        addMethod(c, "<init>", "(Ljava/lang/String;)V", kPublic, setMessage);
    }

    // Reflection: what the library asks of classes, constructors and fields.
    Class& accessible = declare("java/lang/reflect/AccessibleObject", "java/lang/Object");
    finish(accessible);
    Class& executable =
        declare("java/lang/reflect/Executable", "java/lang/reflect/AccessibleObject", kPublic | kAbstract);
    finish(executable);
    // Constructor and Method get the same getters, which read the method member of the reflected
    // object. That member must be set before any of them is called.
    for (const char* name : {"java/lang/reflect/Constructor", "java/lang/reflect/Method"}) {
        Class& c = declare(name, "java/lang/reflect/Executable", kPublic | kFinal);
        finish(c);
        addMethod(c, "getModifiers", "()I", kPublic, [](Thread&, Object* self, const auto&) {
            // The mask keeps the low twelve bits of the access word, so a flag above them is not
            // shown to Java code.
            return Value::i32(self->method->access & 0xFFF);
        });
        addMethod(c, "getName", "()Ljava/lang/String;", kPublic, [this](Thread&, Object* self, const auto&) {
            // Java gives a Constructor the dotted name of its class, whereas internally the method
            // is called <init>.
            return Value::ref(string(
                utf16(self->method->isConstructor() ? self->method->owner->javaName() : self->method->name)));
        });
        addMethod(c, "getDeclaringClass", "()Ljava/lang/Class;", kPublic,
                  [](Thread&, Object* self, const auto&) { return Value::ref(self->method->owner->mirror); });
    }
    Class& field = declare("java/lang/reflect/Field", "java/lang/reflect/AccessibleObject", kPublic | kFinal);
    finish(field);
    addMethod(field, "getModifiers", "()I", kPublic,
              [](Thread&, Object* self, const auto&) { return Value::i32(self->field->access & 0xFFF); });
    addMethod(field, "getName", "()Ljava/lang/String;", kPublic, [this](Thread&, Object* self, const auto&) {
        return Value::ref(string(utf16(self->field->name)));
    });
    addMethod(field, "getType", "()Ljava/lang/Class;", kPublic, [this](Thread&, Object* self, const auto&) {
        return Value::ref(classOfDescriptor(self->field->sig)->mirror);
    });
    addMethod(field, "getDeclaringClass", "()Ljava/lang/Class;", kPublic,
              [](Thread&, Object* self, const auto&) { return Value::ref(self->field->owner->mirror); });

    // Makes the Field object on the first request and keeps it in f->reflected, so later requests
    // get the same object. The link back through field is what the getters above read.
    const auto reflectField = [this, &field](Field* f) {
        if (!f->reflected) {
            f->reflected = allocate(&field);
            f->reflected->field = f;
        }
        return f->reflected;
    };

    // Class loaders.
    Class& loader = declare("java/lang/ClassLoader", "java/lang/Object", kPublic | kAbstract);
    addField(loader, "parent", "Ljava/lang/ClassLoader;", kPrivate | kFinal);
    finish(loader);
    Class& url = declare("java/net/URL", "java/lang/Object", kPublic | kFinal);
    finish(url);
    Class& urlLoader = declare("java/net/URLClassLoader", "java/lang/ClassLoader");
    finish(urlLoader);
    // Keeps the parent, which is the second argument, in the field inherited from ClassLoader. The
    // URLs in the first argument are not used.
    addMethod(urlLoader, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V", kPublic,
              [](Thread&, Object* self, const std::vector<Value>& a) {
                  (*self)["parent"] = Value::ref(a[1].l);
                  return Value();
              });

    // java.lang.Class, as far as the library asks.
    addMethod(klass, "getName", "()Ljava/lang/String;", kPublic, [this](Thread&, Object* self, const auto&) {
        return Value::ref(string(utf16(self->mirrorOf->javaName())));
    });
    addMethod(klass, "getModifiers", "()I", kPublic | kNative,
              [](Thread&, Object* self, const auto&) { return Value::i32(self->mirrorOf->access & 0xFFF); });
    addMethod(klass, "getSuperclass", "()Ljava/lang/Class;", kPublic | kNative,
              [](Thread&, Object* self, const auto&) {
                  // A class without a superclass gives null, and so does an interface even where
                  // super is set, as Java's getSuperclass does.
                  Class* super = self->mirrorOf->super;
                  return Value::ref(super && !self->mirrorOf->isInterface() ? super->mirror : nullptr);
              });
    addMethod(klass, "isArray", "()Z", kPublic | kNative,
              [](Thread&, Object* self, const auto&) { return Value::z(self->mirrorOf->isArray()); });
    addMethod(klass, "isPrimitive", "()Z", kPublic | kNative,
              [](Thread&, Object* self, const auto&) { return Value::z(self->mirrorOf->isPrimitive()); });
    addMethod(klass, "getComponentType", "()Ljava/lang/Class;", kPublic,
              [](Thread&, Object* self, const auto&) {
                  // component is read for arrays alone; other classes give null.
                  return Value::ref(self->mirrorOf->isArray() ? self->mirrorOf->component->mirror : nullptr);
              });
    addMethod(klass, "isInstance", "(Ljava/lang/Object;)Z", kPublic | kNative,
              [this](Thread&, Object* self, const auto& a) {
                  return Value::z(isInstance(a[0].l, self->mirrorOf));
              });
    // buildServerClasses gives the server's classes their loader. Java stands for the bootstrap
    // loader with null.
    addMethod(klass, "getClassLoader", "()Ljava/lang/ClassLoader;", kPublic,
              [](Thread&, Object* self, const auto&) { return Value::ref(self->mirrorOf->loader); });
    addMethod(klass, "getDeclaredFields", "()[Ljava/lang/reflect/Field;", kPublic,
              [this, &field, reflectField](Thread&, Object* self, const auto&) {
                  std::vector<Object*> all;
                  // Goes through reflectField, so asking for the same class twice yields the same
                  // Field objects.
                  for (const auto& f : self->mirrorOf->fields) all.push_back(reflectField(f.get()));
                  return Value::ref(array(&field, all));
              });
    addMethod(klass, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;",
              kPublic | kStatic, [this](Thread& t, Object*, const std::vector<Value>& a) {
                  // The name is the one argument used; the initialize flag and the loader are not
                  // read. After raise the function still has to return a value, hence the null.
                  if (!a[0].l) {
                      raise(t, "java/lang/NullPointerException", "name");
                      return Value::ref(nullptr);
                  }
                  std::string name = utf8(a[0].l->text);
                  // Class.forName takes dotted names, while the classes are kept with slashes:
                  // java.lang.String is looked up as java/lang/String.
                  std::replace(name.begin(), name.end(), '.', '/');
                  // Keeps a primitive from being found by name: int has neither slash nor bracket,
                  // is in classes_ and is primitive, so c is null and ClassNotFoundException
                  // follows, as in Java. Array names and names with a package go to findClass.
                  Class* c = name.find('/') == std::string::npos && name.find('[') == std::string::npos &&
                                     classes_.count(name) && classes_.at(name)->isPrimitive()
                                 ? nullptr
                                 : findClass(name);
                  // The exception carries the name as the caller wrote it, before the dots were
                  // replaced.
                  if (!c) raise(t, "java/lang/ClassNotFoundException", utf8(a[0].l->text));
                  return Value::ref(c ? c->mirror : nullptr);
              });

    // System properties.
    Class& system = declare("java/lang/System", "java/lang/Object", kPublic | kFinal);
    finish(system);
    // Tests a property key for the three methods below. On false an exception has already been
    // raised, and the caller has nothing left to do but return null.
    const auto key = [this](Thread& t, Object* k) {
        if (!k)
            raise(t, "java/lang/NullPointerException", "key can't be null");
        else if (k->text.empty())
            raise(t, "java/lang/IllegalArgumentException", "key can't be empty");
        return k && !k->text.empty();
    };
    addMethod(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;", kPublic | kStatic,
              [this, key](Thread& t, Object*, const std::vector<Value>& a) {
                  // key must run first, because hasProperty reads through the key's pointer. An
                  // unset property also gives null, but without an exception.
                  if (!key(t, a[0].l) || !hasProperty(a[0].l->text)) return Value::ref(nullptr);
                  return Value::ref(string(property(a[0].l->text)));
              });
    addMethod(system, "getProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
              kPublic | kStatic, [this, key](Thread& t, Object*, const std::vector<Value>& a) {
                  if (!key(t, a[0].l)) return Value::ref(nullptr);
                  // The default is handed back as the same object, and it may be null.
                  return Value::ref(hasProperty(a[0].l->text) ? string(property(a[0].l->text)) : a[1].l);
              });
    addMethod(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
              kPublic | kStatic, [this, key](Thread& t, Object*, const std::vector<Value>& a) {
                  // The key is tested before the value, so when both are null the exception speaks
                  // of the key.
                  if (!key(t, a[0].l)) return Value::ref(nullptr);
                  if (!a[1].l) {
                      raise(t, "java/lang/NullPointerException", "value");
                      return Value::ref(nullptr);
                  }
                  // The old value has to be read before setProperty replaces it. It is null if the
                  // property was not set.
                  Object* previous = hasProperty(a[0].l->text) ? string(property(a[0].l->text)) : nullptr;
                  setProperty(a[0].l->text, a[1].l->text);
                  return Value::ref(previous);
              });

    // Direct buffers (NewDirectByteBuffer makes a java.nio.DirectByteBuffer).
    Class& buffer = declare("java/nio/Buffer", "java/lang/Object", kPublic | kAbstract);
    finish(buffer);
    addMethod(buffer, "capacity", "()I", kPublic | kFinal, [](Thread&, Object* self, const auto&) {
        // Java's capacity() is an int, while JNI passes the size of a direct buffer as a 64-bit
        // number, hence the narrowing.
        return Value::i32(static_cast<int32_t>(self->capacity));
    });
    // The chain down to DirectByteBuffer follows the JDK, so a direct buffer counts as an instance
    // of ByteBuffer and of Buffer.
    Class& byteBuffer = declare("java/nio/ByteBuffer", "java/nio/Buffer", kPublic | kAbstract);
    finish(byteBuffer);
    Class& mapped = declare("java/nio/MappedByteBuffer", "java/nio/ByteBuffer", kPublic | kAbstract);
    finish(mapped);
    // Access 0 means package-private, unlike the three public classes above it.
    Class& direct = declare("java/nio/DirectByteBuffer", "java/nio/MappedByteBuffer", 0);
    finish(direct);
}

void Vm::buildServerClasses() {
    // The loader of the server's classes, as a servlet container has one.
    serverLoader_ = allocate(&cls("java/net/URLClassLoader"));

    // A field by name and descriptor. The order of a list of these matters, because it is by
    // default also the order of the constructor's arguments.
    struct F {
        const char* name;
        const char* sig;
    };
    // A public data class with one constructor that stores its arguments in
    // `assigns` (default: the declared fields, in order).
    const auto data = [this](const std::string& name, const std::string& super, std::vector<F> fields,
                             const std::string& ctor, std::vector<std::string> assigns = {}) -> Class& {
        Class& c = declare(name, super.empty() ? "java/lang/Object" : super);
        c.loader = serverLoader_;
        // Fields are added before finish and methods after it, the same order that buildJdkClasses
        // keeps.
        for (const F& f : fields) addField(c, f.name, f.sig, kPublic);
        finish(c);
        // An empty assigns stands for the default. A class with inherited fields has to pass the
        // whole list, as the kinds of Text do below, because fields holds just its own.
        if (assigns.empty())
            for (const F& f : fields) assigns.push_back(f.name);
        // An empty descriptor means no constructor at all, as for AttrData, whereas ()V makes one
        // that stores nothing.
        if (!ctor.empty()) addMethod(c, "<init>", ctor, kPublic, assigning(assigns));
        return c;
    };
    // Declares natives without a body. isStatic decides what the library's function gets as its
    // second JNI argument: the class, or the object that the method is called on.
    const auto natives = [this](Class& c, std::vector<std::pair<std::string, std::string>> methods,
                                bool isStatic) {
        for (const auto& [name, sig] : methods)
            addMethod(c, name, sig, kPublic | kNative | (isStatic ? kStatic : 0));
    };
    constexpr const char* S = "Ljava/lang/String;";

    // vorn.eservice.extimp: the exception of every failure.
    data("vorn/eservice/extimp/NativeException", "java/lang/Exception",
         {{"shortMessage", S},
          {"detailMessage", S},
          {"sourceFile", S},
          {"functionName", S},
          {"lineNumber", "I"}},
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V");

    // mox.graph: a point of a map object.
    data("mox/graph/PointExt2D", "", {{"x", "D"}, {"y", "D"}, {"kind", "B"}}, "(DDB)V");

    // vorn.eservice.impexp: the map object and the Zento object with their parts.
    Class& attrData = data("vorn/eservice/impexp/AttrData", "", {}, "");
    // data has no parameter for access, so the abstract flag is set afterwards. Objects in an
    // AttrData array are therefore of a subclass, such as ZentoAttrData.
    attrData.access = kPublic | kAbstract;
    data("vorn/eservice/impexp/ZentoAttrData", "vorn/eservice/impexp/AttrData", {{"name", S}, {"value", S}},
         "(Ljava/lang/String;Ljava/lang/String;)V");
    // Two strings, where vorn/admin/extimp/data/Relation has three: the two classes are not
    // interchangeable.
    data("vorn/eservice/impexp/RelData", "", {{"kind", S}, {"identifier", S}},
         "(Ljava/lang/String;Ljava/lang/String;)V");
    data("vorn/eservice/impexp/Document", "",
         {{"text1", S}, {"text2", S}, {"text3", S}, {"text4", S}, {"text5", S}},
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    data("vorn/eservice/impexp/Vertex", "", {{"first", "D"}, {"second", "D"}, {"third", "D"}, {"kind", "I"}},
         "(DDDI)V");
    // referenceY stands before referenceX here, the reverse of the kinds of Text below. Both are
    // doubles, so the descriptor looks the same either way, and a swap shows up just in the
    // values.
    data("vorn/eservice/impexp/Description", "",
         {{"text", S},
          {"displayed", S},
          {"positionFirst", "D"},
          {"positionSecond", "D"},
          {"afterAnchor", "D"},
          {"number", "I"},
          {"value", "D"},
          {"referenceY", "D"},
          {"referenceX", "D"},
          {"one", "I"}},
         "(Ljava/lang/String;Ljava/lang/String;DDDIDDDI)V");

    // vorn.common.impexp.kxv: edges, hatches, symbols and the eight kinds of text.
    data("vorn/common/impexp/kxv/Edge", "",
         {{"text1", S},
          {"number2", "I"},
          {"number3", "I"},
          {"text4", S},
          {"number5", "I"},
          {"value6", "D"},
          {"value7", "D"},
          {"flag8", "Z"},
          {"points", "[Lmox/graph/PointExt2D;"}},
         "(Ljava/lang/String;IILjava/lang/String;IDDZ[Lmox/graph/PointExt2D;)V");
    // The digit in a field's name is its place among the constructor's arguments, counted from 1.
    // Hatch parts from Edge at the fifth, a double here and an int there, and has no boolean.
    data("vorn/common/impexp/kxv/Hatch", "",
         {{"text1", S},
          {"number2", "I"},
          {"number3", "I"},
          {"text4", S},
          {"value5", "D"},
          {"value6", "D"},
          {"value7", "D"},
          {"points", "[Lmox/graph/PointExt2D;"}},
         "(Ljava/lang/String;IILjava/lang/String;DDD[Lmox/graph/PointExt2D;)V");
    // The last five arguments are all doubles, so an exchange between them does not show in the
    // descriptor, only in the stored values.
    data("vorn/common/impexp/kxv/Symbol", "",
         {{"text1", S},
          {"number2", "I"},
          {"number3", "I"},
          {"text4", S},
          {"value5", "D"},
          {"value6", "D"},
          {"value7", "D"},
          {"value8", "D"},
          {"value9", "D"}},
         "(Ljava/lang/String;IILjava/lang/String;DDDDD)V");
    // The seven fields of Text, which every variant's constructor takes first. The list has to
    // match the declaration of Text just below in names and order.
    const std::vector<std::string> base = {"text1",     "number2", "number3", "text4",
                                           "displayed", "number6", "value7"};
    data("vorn/common/impexp/kxv/Text", "",
         {{"text1", S},
          {"number2", "I"},
          {"number3", "I"},
          {"text4", S},
          {"displayed", S},
          {"number6", "I"},
          {"value7", "D"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID)V");
    // One kind of text: the part of its name after Text$, the fields it adds, and its constructor,
    // which takes the fields of Text followed by these.
    struct Variant {
        const char* name;
        std::vector<F> fields;
        const char* ctor;
    };
    // The dollar signs give nested names, not inheritance: each kind extends Text directly. That
    // is why Linear$Referenced declares anchorX, anchorY and afterAnchor again and does not get
    // them from Linear.
    const Variant variants[] = {
        {"Linear",
         {{"anchorX", "D"}, {"anchorY", "D"}, {"afterAnchor", "D"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDD)V"},
        {"Linear$Referenced",
         {{"anchorX", "D"}, {"anchorY", "D"}, {"afterAnchor", "D"}, {"referenceX", "D"}, {"referenceY", "D"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDD)V"},
        {"Linear$Referenced$Padded",
         {{"anchorX", "D"},
          {"anchorY", "D"},
          {"afterAnchor", "D"},
          {"referenceX", "D"},
          {"referenceY", "D"},
          {"padding", "I"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDDI)V"},
        {"Linear$Padded",
         {{"anchorX", "D"}, {"anchorY", "D"}, {"afterAnchor", "D"}, {"padding", "I"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDI)V"},
        {"Curved",
         {{"points", "[Lmox/graph/PointExt2D;"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;)V"},
        {"Curved$Referenced",
         {{"points", "[Lmox/graph/PointExt2D;"}, {"referenceX", "D"}, {"referenceY", "D"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DD)V"},
        {"Curved$Referenced$Padded",
         {{"points", "[Lmox/graph/PointExt2D;"}, {"referenceX", "D"}, {"referenceY", "D"}, {"padding", "I"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DDI)V"},
        {"Curved$Padded",
         {{"points", "[Lmox/graph/PointExt2D;"}, {"padding", "I"}},
         "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;I)V"},
    };
    for (const Variant& v : variants) {
        // Linear$Padded shows the count: 7 names from base, then anchorX, anchorY, afterAnchor and
        // padding make 11, matching its descriptor of 11 arguments. With the default list the
        // first argument, text1, would be stored in anchorX.
        std::vector<std::string> assigns = base;
        for (const F& f : v.fields) assigns.push_back(f.name);
        data(std::string("vorn/common/impexp/kxv/Text$") + v.name, "vorn/common/impexp/kxv/Text", v.fields,
             v.ctor, assigns);
    }

    // Twelve fields match the twelve arguments, with withoutContent first. The attributes are
    // typed by the abstract AttrData, so their concrete class is not visible in the descriptor.
    data("vorn/eservice/impexp/KartexObject", "",
         {{"withoutContent", "Z"},
          {"identifier", S},
          {"code", S},
          {"flags", "B"},
          {"attributes", "[Lvorn/eservice/impexp/AttrData;"},
          {"relations", "[Lvorn/eservice/impexp/RelData;"},
          {"documents", "[Lvorn/eservice/impexp/Document;"},
          {"points", "[Lmox/graph/PointExt2D;"},
          {"edges", "[Lvorn/common/impexp/kxv/Edge;"},
          {"hatches", "[Lvorn/common/impexp/kxv/Hatch;"},
          {"symbols", "[Lvorn/common/impexp/kxv/Symbol;"},
          {"texts", "[Lvorn/common/impexp/kxv/Text;"}},
         "(ZLjava/lang/String;Ljava/lang/String;B[Lvorn/eservice/impexp/AttrData;[Lvorn/eservice/impexp/"
         "RelData;"
         "[Lvorn/eservice/impexp/Document;[Lmox/graph/PointExt2D;[Lvorn/common/impexp/kxv/Edge;"
         "[Lvorn/common/impexp/kxv/Hatch;[Lvorn/common/impexp/kxv/Symbol;[Lvorn/common/impexp/kxv/Text;)V");
    // Not a shortened KartexObject: there is no flags byte, the vertices come before the
    // attributes, and the descriptions stand between the attributes and the relations.
    data(
        "vorn/eservice/impexp/ZentoObject", "",
        {{"withoutContent", "Z"},
         {"identifier", S},
         {"code", S},
         {"vertices", "[Lvorn/eservice/impexp/Vertex;"},
         {"attributes", "[Lvorn/eservice/impexp/AttrData;"},
         {"descriptions", "[Lvorn/eservice/impexp/Description;"},
         {"relations", "[Lvorn/eservice/impexp/RelData;"},
         {"documents", "[Lvorn/eservice/impexp/Document;"}},
        "(ZLjava/lang/String;Ljava/lang/String;[Lvorn/eservice/impexp/Vertex;[Lvorn/eservice/impexp/AttrData;"
        "[Lvorn/eservice/impexp/Description;[Lvorn/eservice/impexp/RelData;[Lvorn/eservice/impexp/"
        "Document;)V");

    // vorn.admin.extimp.meta: configurations, the catalogue, code definitions.
    data("vorn/admin/extimp/meta/Configuration", "", {{"text1", S}, {"text2", S}, {"number3", "I"}},
         "(Ljava/lang/String;Ljava/lang/String;I)V");
    data("vorn/admin/extimp/meta/CodeInfo", "",
         {{"text1", S},
          {"number2", "I"},
          {"text3", S},
          {"number4", "I"},
          {"text5", S},
          {"text6", S},
          {"number7", "I"},
          {"number8", "I"}},
         "(Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V");
    // The boolean is the seventh argument, with an int after it, so the descriptor ends in ZI.
    data("vorn/admin/extimp/meta/AttributeDefinition", "",
         {{"text1", S},
          {"text2", S},
          {"number3", "I"},
          {"text4", S},
          {"number5", "I"},
          {"text6", S},
          {"flag7", "Z"},
          {"number8", "I"}},
         "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;ZI)V");
    data("vorn/admin/extimp/meta/RelationDefinition", "", {{"text1", S}, {"text2", S}},
         "(Ljava/lang/String;Ljava/lang/String;)V");
    data("vorn/admin/extimp/meta/CodeConfiguration", "",
         {{"text1", S}, {"number2", "I"}, {"number3", "I"}, {"text4", S}, {"value5", "D"}, {"flag6", "Z"}},
         "(Ljava/lang/String;IILjava/lang/String;DZ)V");
    // The three arrays may be null separately: the minimal scenario expects attributes but a null
    // relations array for its one definition.
    data("vorn/admin/extimp/meta/CodeDefinition", "",
         {{"code", S},
          {"attributes", "[Lvorn/admin/extimp/meta/AttributeDefinition;"},
          {"relations", "[Lvorn/admin/extimp/meta/RelationDefinition;"},
          {"configurations", "[Lvorn/admin/extimp/meta/CodeConfiguration;"}},
         "(Ljava/lang/String;[Lvorn/admin/extimp/meta/AttributeDefinition;"
         "[Lvorn/admin/extimp/meta/RelationDefinition;[Lvorn/admin/extimp/meta/CodeConfiguration;)V");

    // vorn.admin.extimp.data: the parts of an ObjectData, the status of an object.
    data("vorn/admin/extimp/data/Attribute", "", {{"text1", S}, {"text2", S}},
         "(Ljava/lang/String;Ljava/lang/String;)V");
    data("vorn/admin/extimp/data/Relation", "", {{"text1", S}, {"text2", S}, {"text3", S}},
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    // Has the same shape as vorn/eservice/impexp/Document but is another class. ObjectData's
    // getDocuments returns this one, while KartexObject and ZentoObject hold the other.
    data("vorn/admin/extimp/data/Document", "",
         {{"text1", S}, {"text2", S}, {"text3", S}, {"text4", S}, {"text5", S}},
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    // Goes both ways through crossCheck, which takes and returns arrays of it. The constructor
    // tests in checks_test.cpp rely on this descriptor too.
    data("vorn/admin/extimp/data/ObjectStatusInfo", "", {{"code", S}, {"identifier", S}, {"flag", "Z"}},
         "(Ljava/lang/String;Ljava/lang/String;Z)V");

    // vorn.idl: a boundary of a map query; vorn.server.kxgraphics: its statistics.
    data("vorn/idl/TFlaggedBoundary", "",
         {{"xMin", "D"}, {"yMin", "D"}, {"xMax", "D"}, {"yMax", "D"}, {"flag", "B"}}, "(DDDDB)V");
    // The constructor takes no arguments, so a new object keeps the initial values of its eight
    // doubles. getObjectsWithStatistics gets such an object from its caller as its last argument.
    data("vorn/server/kxgraphics/EdiStatistics", "",
         {{"s0", "D"},
          {"s1", "D"},
          {"s2", "D"},
          {"s3", "D"},
          {"s4", "D"},
          {"s5", "D"},
          {"s6", "D"},
          {"s7", "D"}},
         "()V");

    // The classes that declare the library's natives.
    Class& pool = data("vorn/server/kxgraphics/KXPool", "", {}, "()V");
    // The J that loadModule returns is what unloadModule takes, so the handle has to pass through
    // Java as a full 64-bit long.
    natives(pool, {{"loadModule", "(Ljava/lang/String;Ljava/lang/String;)J"}, {"unloadModule", "(J)Z"}},
            true);
    Class& connection = data("vorn/server/kxgraphics/KXConnection", "", {}, "()V");
    // connect and disconnect pair up in the same way, and the functions below take the
    // connection's J as their fifth argument.
    natives(connection, {{"connect", "(Ljava/lang/String;)J"}, {"disconnect", "(J)V"}}, true);
    Class& functions = data("vorn/server/kxgraphics/KXFunctions", "", {}, "()V");
    // The two differ by one trailing argument. They have different names, so neither needs its
    // descriptor to be told apart from the other.
    natives(functions,
            {{"getObjects",
              "(Ljava/lang/String;I[Ljava/lang/String;[Lvorn/idl/TFlaggedBoundary;J)[Lvorn/eservice/impexp/"
              "KartexObject;"},
             {"getObjectsWithStatistics",
              "(Ljava/lang/String;I[Ljava/lang/String;[Lvorn/idl/TFlaggedBoundary;JLvorn/server/kxgraphics/"
              "EdiStatistics;)[Lvorn/eservice/impexp/KartexObject;"}},
            true);

    Class& framework = data("vorn/admin/extimp/ImportFramework", "", {}, "()V");
    // These are all static, so no ImportFramework object ties the calls together: what
    // openInterface sets up has to be found again by the later calls without one.
    natives(framework,
            {{"openInterface", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
             {"closeInterface", "()Z"},
             {"getVersion", "()Ljava/lang/String;"},
             {"getConfigs", "()[Lvorn/admin/extimp/meta/Configuration;"},
             {"getCodeInfos", "()[Lvorn/admin/extimp/meta/CodeInfo;"},
             {"getCodesDef", "([Ljava/lang/String;)[Lvorn/admin/extimp/meta/CodeDefinition;"},
             {"setParams", "([Ljava/lang/String;)V"},
             {"setExportParam", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
             {"crossCheck",
              "([Lvorn/admin/extimp/data/ObjectStatusInfo;)[Lvorn/admin/extimp/data/ObjectStatusInfo;"},
             {"getDeleteObjects", "(Ljava/lang/String;)[Lvorn/admin/extimp/data/ObjectStatusInfo;"},
             {"endImport", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
             {"deleteExport", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
             {"filterKartexObjects",
              "(Ljava/lang/String;Ljava/lang/String;ZI)Lvorn/admin/extimp/KartexObjectStore;"}},
            true);

    // The stores of the object stream: each carries the stream's object count.
    Class& store = data("vorn/admin/extimp/ObjectStore", "", {{"count", "J"}}, "(J)V");
    // getNextObject is an instance method in the three store classes, so the library's function
    // receives the store. The return type belongs to the descriptor, and each store has its own.
    natives(store, {{"getNextObject", "()Lvorn/admin/extimp/ObjectData;"}}, false);
    Class& zentoStore = data("vorn/admin/extimp/ZentoObjectStore", "", {{"count", "J"}}, "(J)V");
    natives(zentoStore, {{"getNextObject", "()Lvorn/eservice/impexp/ZentoObject;"}}, false);
    Class& kartexStore = data("vorn/admin/extimp/KartexObjectStore", "", {{"count", "J"}}, "(J)V");
    natives(kartexStore, {{"getNextObject", "()Lvorn/eservice/impexp/KartexObject;"}}, false);

    Class& objectData = data("vorn/admin/extimp/ObjectData", "",
                             {{"identifier", S},
                              {"attributeCount", "I"},
                              {"relationCount", "I"},
                              {"documentCount", "I"},
                              {"pointCount", "I"},
                              {"edgeCount", "I"},
                              {"hatchCount", "I"},
                              {"symbolCount", "I"},
                              {"textCount", "I"},
                              {"ninth", "I"}},
                             "(Ljava/lang/String;IIIIIIIII)V");
    // The element types come from three packages: attributes, relations and documents from data,
    // vertices from mox/graph, and edges, hatches, symbols and texts from kxv, the same classes
    // that KartexObject uses.
    natives(objectData,
            {{"getAttributes", "()[Lvorn/admin/extimp/data/Attribute;"},
             {"getVertices", "()[Lmox/graph/PointExt2D;"},
             {"getRelations", "()[Lvorn/admin/extimp/data/Relation;"},
             {"getDocuments", "()[Lvorn/admin/extimp/data/Document;"},
             {"getEdges", "()[Lvorn/common/impexp/kxv/Edge;"},
             {"getHatches", "()[Lvorn/common/impexp/kxv/Hatch;"},
             {"getSymbols", "()[Lvorn/common/impexp/kxv/Symbol;"},
             {"getTexts", "()[Lvorn/common/impexp/kxv/Text;"}},
            false);
}

}  // namespace winhost
