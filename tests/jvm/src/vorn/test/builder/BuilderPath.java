package vorn.test.builder;

import vorn.eservice.impexp.KartexObject;

/** Which path the library converts on: the builder's class is defined exactly when it is used. */
final class BuilderPath {
    static final String BUILDER_CLASS = "vornimp.internal.ObjectBuilder";

    private BuilderPath() {}

    static String inUse() {
        try {
            Class.forName(BUILDER_CLASS, false, KartexObject.class.getClassLoader());
            return "java";
        } catch (ClassNotFoundException e) {
            return "jni";
        }
    }
}
